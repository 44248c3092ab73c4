/*
 * Parses into a local identifier and copies it in through SetID only after the parse succeeds.
 */
#include "cli/pflag/objectid.h"

namespace calmora::cli::pflag {

Status ObjectID::Set(std::string_view text) {
  calmora::util::ObjectID parsed;
  if (auto st = parsed.UnmarshalText(text); !st) return st;
  SetID(parsed);
  return Ok();
}

std::string ObjectID::String() const {
  // The qualified call reaches the base version; an unqualified one would call this override again
  // without end.
  return IsSet() ? calmora::util::ObjectID::String() : std::string();
}

}  // namespace calmora::cli::pflag
