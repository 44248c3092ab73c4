/*
 * Untyped half of the text enumerations: the TextEnum template passes in its type name, name list
 * and text, so the checks and error messages are compiled once instead of once per enumeration.
 */
#include "graph/text_enum.h"

#include <boost/json/value.hpp>

#include "base/json/reader.h"
#include "base/quote.h"

namespace calmora::graph::textenum {

bool IsDefined(std::span<const std::string_view> names, std::string_view text) {
  for (std::string_view n : names) {
    if (n == text) return true;
  }
  return false;
}

void MarshalGQL(std::string_view text, std::string& out) { out += Quote(text); }

Status UnmarshalGQL(std::string_view type_name, std::span<const std::string_view> names,
                    const util::Dynamic& d, std::string& text) {
  const std::string* s = d.AsText();
  if (s == nullptr) return Fail(Error("enums must be strings"));
  text = *s;
  if (!IsDefined(names, text)) return Fail(Errorf("{} is not a valid {}", text, type_name));
  return Ok();
}

Status ReadJSON(std::string_view type_name, const boost::json::value& v, std::string& text) {
  // Null counts as success, so the status alone does not tell a caller whether a value was read.
  if (v.is_null()) return Ok();
  const boost::json::string* s = v.if_string();
  if (s == nullptr) {
    return Fail(
        Errorf("json: cannot unmarshal {} into value of type {}", json::KindName(v), type_name));
  }
  // Copied by length, so a string with an embedded NUL is kept whole.
  text.assign(s->data(), s->size());
  return Ok();
}

}  // namespace calmora::graph::textenum
