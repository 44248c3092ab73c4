/*
 * Moves a JSON-backed map to and from its outside forms: GraphQL output, database column values
 * and a plain display text. MarshalGQL and Value share the JSON encoder and pass its error on,
 * while Scan decodes the bytes that Value produces. AppendGeneralValue stands apart and writes any
 * JSON value in a readable form that is not JSON.
 */
#include "util/map.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "util/validation.h"

namespace calmora::util {

namespace map_internal {

// Cuts through the last "::", so "calmora::util::Map" becomes "Map"; a name without one is
// returned whole.
std::string UnqualifiedName(const std::type_info& t) {
  std::string name = validation_internal::Demangle(t);
  const std::size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

Error NotAnObject(const boost::json::value& data, std::string_view type) {
  return Errorf("map: cannot decode {} into {}", json::KindName(data), type);
}

}  // namespace map_internal

// The text is encoded before out is touched, so a failed encoding leaves out as it was.
Status Map::MarshalGQL(std::string& out) const {
  Result<std::string> text = json::EncodeToString(*this);
  if (!text) return Fail(text.error());
  out += *text;
  out += '\n';
  return Ok();
}

Status Map::UnmarshalGQL(const Dynamic& v) {
  return Fail(Errorf("Map.UnmarshalGQL({}) not implemented", v.KindName()));
}

Result<Dynamic> Map::Value() const {
  Result<std::string> text = json::EncodeToString(*this);
  if (!text) return Fail(text.error());
  return Dynamic::Bytes(std::move(*text));
}

Status Map::Scan(const Dynamic& v) {
  const std::string* bytes = v.AsBytes();
  // Only the byte kind is accepted: a text value is refused even if it holds valid JSON, and so is
  // null.
  if (bytes == nullptr) return Fail(Errorf("{} is not a []byte", v.KindName()));
  return json::DecodeText(*bytes, *this);
}

// Recurses into arrays and objects and appends to out. {"b":[1,"x"],"a":null} becomes map[a:<nil>
// b:[1 x]]. Strings are written without quotes or escapes, so the result cannot be reliably parsed
// back.
void AppendGeneralValue(std::string& out, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      out += "<nil>";
      return;
    case boost::json::kind::bool_:
      out += v.get_bool() ? "true" : "false";
      return;
    case boost::json::kind::int64:
      out += fmt::format("{}", v.get_int64());
      return;
    case boost::json::kind::uint64:
      out += fmt::format("{}", v.get_uint64());
      return;
    case boost::json::kind::double_: {
      const double d = v.get_double();
      if (std::isfinite(d)) {
        json::AppendDouble(out, d);
      } else {
        out += std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf");
      }
      return;
    }
    case boost::json::kind::string:
      out.append(v.get_string().data(), v.get_string().size());
      return;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const boost::json::value& e : v.get_array()) {
        if (!first) out += ' ';
        first = false;
        AppendGeneralValue(out, e);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      // Keys in ascending byte order, so the text does not depend on the
      // order in which the members arrived.
      std::vector<const boost::json::key_value_pair*> members;
      members.reserve(v.get_object().size());
      for (const auto& kv : v.get_object()) members.push_back(&kv);
      // Sorts pointers to the members, so nothing is copied and the object keeps its own order.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->key() < b->key(); });
      out += "map[";
      bool first = true;
      for (const auto* kv : members) {
        if (!first) out += ' ';
        first = false;
        out.append(kv->key().data(), kv->key().size());
        out += ':';
        AppendGeneralValue(out, kv->value());
      }
      out += ']';
      return;
    }
  }
}

}  // namespace calmora::util

CALMORA_JSON_RECORD(calmora::util::Map)
