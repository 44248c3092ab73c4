/*
 * Writes argument text into the variables that flags are bound to: text goes in verbatim, while a
 * boolean passes ParseBool first and keeps its old value if that refuses.
 */
#include "cmdline/value.h"

#include "base/quote.h"

namespace calmora::cmdline {

Status StringValue::Set(std::string_view s) {
  target_->assign(s);
  return Ok();
}

Status BoolValue::Set(std::string_view s) {
  Result<bool> b = ParseBool(s);
  if (!b) return std::unexpected(b.error());
  *target_ = *b;
  return Ok();
}

Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
    return false;
  }
  return Fail("strconv.ParseBool: parsing " + Quote(s) + ": invalid syntax");
}

}  // namespace calmora::cmdline
