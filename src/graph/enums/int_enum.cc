/*
 * Does the work of the enumerations on a plain Table and an integer, so the class template only
 * passes its own table and value along. Writing goes through NameOf, and reading ends in Find.
 */
#include "graph/enums/int_enum.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "base/quote.h"
#include "base/short_bytes.h"

namespace calmora::graph::enums {
namespace {

Error NotMember(const Table& t, std::string_view name) {
  return Errorf("{} does not belong to {} values", name, t.type_name);
}

Error NotString(const Table& t, std::string_view raw_json) {
  return Errorf("{} should be a string, got {}", t.type_name, raw_json);
}

// The name lookup shared by JSON and Scan: on a miss the error, and `v` is
// left for the caller to settle.
Status Find(const Table& t, std::string_view name, std::int64_t& v) {
  std::optional<std::int64_t> found = Lookup(t, name);
  if (!found) return Fail(NotMember(t, name));
  v = *found;
  return Ok();
}

}  // namespace

std::optional<std::string_view> NameOf(const Table& t, std::int64_t v) {
  if (t.dense) {
    // With nine ClusterState names, 8 yields "Failed", while 9 and -1 yield no name.
    if (v < 0 || static_cast<std::uint64_t>(v) >= t.entries.size()) return std::nullopt;
    return t.entries[static_cast<std::size_t>(v)].name;
  }
  for (const Entry& e : t.entries) {
    if (e.value == v) return e.name;
  }
  return std::nullopt;
}

std::string String(const Table& t, std::int64_t v) {
  if (auto name = NameOf(t, v)) return std::string(*name);
  return fmt::format("{}({})", t.type_name, v);
}

std::optional<std::int64_t> Lookup(const Table& t, std::string_view name) {
  // Names are short: compared inline (a listing reads several per record).
  for (const Entry& e : t.entries) {
    if (bytes::Same(e.name, name)) return e.value;
  }
  return std::nullopt;
}

Status UnmarshalText(const Table& t, std::string_view text, std::int64_t& v) {
  Status st = Find(t, text, v);
  // Find leaves `v` alone on a miss, so the reset belongs to this path only.
  if (!st) v = 0;
  return st;
}

Status ReadJSON(const Table& t, const boost::json::value& json, std::int64_t& v) {
  // Null is looked up as the empty name, so it fails like a miss and sets 0.
  if (json.is_null()) return UnmarshalText(t, "", v);
  const boost::json::string* s = json.if_string();
  if (s == nullptr) return Fail(NotString(t, boost::json::serialize(json)));
  return UnmarshalText(t, std::string_view(s->data(), s->size()), v);
}

Status UnmarshalJSON(const Table& t, std::string_view json, std::int64_t& v) {
  boost::system::error_code ec;
  boost::json::value parsed = boost::json::parse(json, ec);
  if (ec) return Fail(NotString(t, json));
  // ReadJSON would refuse these too, but it quotes a re-serialized value. Refusing here quotes the
  // caller's text unchanged, so {"a": 1} keeps its blank.
  if (!parsed.is_string() && !parsed.is_null()) return Fail(NotString(t, json));
  return ReadJSON(t, parsed, v);
}

Status Scan(const Table& t, const util::Dynamic& d, std::int64_t& v) {
  if (d.IsNull()) return Ok();
  const std::string* text = d.AsText();
  if (text == nullptr) text = d.AsBytes();
  if (text == nullptr) return Fail(Error("value is not a byte slice"));
  // Calls Find and not UnmarshalText, so a miss keeps the value held before.
  return Find(t, *text, v);
}

void WriteJSON(const Table& t, std::int64_t v, json::Writer& w) {
  if (auto name = NameOf(t, v)) {
    w.String(*name);
  } else {
    w.String(String(t, v));
  }
}

void MarshalGQL(const Table& t, std::int64_t v, std::string& out) { out += Quote(String(t, v)); }

}  // namespace calmora::graph::enums
