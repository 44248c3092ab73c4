/*
 * Moves a text map that may be absent between memory, JSON and database bytes. Value wraps what
 * WriteJSON produces, and Scan parses bytes and passes the result to ReadJSON, so both forms obey
 * the same rules. ReadJSON is the one place here that changes the map.
 */
#include "util/mapstringstring.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <vector>

#include "base/json/reader.h"
#include "base/quote.h"

namespace calmora::util {

Dynamic MapStringString::Value() const {
  std::string out;
  json::Writer w(out);
  WriteJSON(w);
  return Dynamic::Bytes(std::move(out));
}

Status MapStringString::Scan(const Dynamic& v) {
  const std::string* bytes = v.AsBytes();
  if (bytes == nullptr) return Fail(Errorf("{} is not a []byte", v.KindName()));
  boost::json::error_code ec;
  // The error code makes bad input a returned failure instead of an exception. Text after the
  // first JSON value counts as an error too.
  const boost::json::value parsed = boost::json::parse(*bytes, ec);
  if (ec) return Fail(Errorf("reading text map: {}", ec.message()));
  return ReadJSON(parsed);
}

void MapStringString::WriteJSON(json::Writer& w) const {
  if (!map_) {
    w.Null();
    return;
  }
  // Hash order is unspecified, so sorting makes equal maps give equal bytes. Pointers avoid
  // copying the texts and stay valid because the map does not change here.
  std::vector<const Map::value_type*> sorted;
  sorted.reserve(map_->size());
  for (const auto& entry : *map_) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  w.BeginObject();
  for (const auto* entry : sorted) {
    w.Key(entry->first);
    w.String(entry->second);
  }
  w.EndObject();
}

Status MapStringString::ReadJSON(const boost::json::value& v) {
  if (v.is_null()) {
    map_.reset();
    return Ok();
  }
  if (!v.is_object()) {
    return Fail(Errorf("json: cannot read {} as a text map", json::KindName(v)));
  }
  // Filled on the side and moved in at the end, so a bad member found halfway cannot leave a
  // mixture of old and new entries.
  Map m;
  m.reserve(v.get_object().size());
  for (const auto& member : v.get_object()) {
    if (!member.value().is_string()) {
      return Fail(Errorf("json: cannot read {} as the text of member {}",
                         json::KindName(member.value()), Quote(member.key())));
    }
    m.insert_or_assign(std::string(member.key()), std::string(member.value().get_string()));
  }
  map_ = std::move(m);
  return Ok();
}

Subject ValidationSubject(const MapStringString& m) {
  Subject s;
  s.kind = Subject::Kind::kMap;
  s.type_name = "util::MapStringString";
  if (m.IsAbsent()) {
    s.reference = true;
    s.absent = true;
    return s;
  }
  s.length = m.entries()->size();
  s.database = m.Value();
  return s;
}

}  // namespace calmora::util
