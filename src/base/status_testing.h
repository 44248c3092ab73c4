// What tests compare a status or result with: the text of its error.
#pragma once

#include <string>

namespace calmora::test_support {

// The error's text, or "" when there is none.
template <class S>
std::string ErrorText(const S& s) {
  return s ? std::string() : s.error().Text();
}

// The error's text, or "<ok>" when there is none, so that success never
// passes for an empty message.
template <class S>
std::string OutcomeText(const S& s) {
  return s ? std::string("<ok>") : s.error().Text();
}

}  // namespace calmora::test_support
