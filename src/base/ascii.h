// Letter case of ASCII text, for names matched without regard to it
// (header names, member names, month and day names, "inf"), and its
// decimal digits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calmora {

constexpr bool IsDigitASCII(char c) { return c >= '0' && c <= '9'; }

constexpr char LowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char UpperASCII(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// s with its ASCII letters in lower case; other bytes, those of UTF-8
// sequences among them, stay as they are, whatever the locale.
inline std::string LowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerASCII(c);
  return out;
}

// a and b are the same but for the case of ASCII letters; other bytes
// must be equal.
constexpr bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && LowerASCII(a[i]) != LowerASCII(b[i])) return false;
  }
  return true;
}

}  // namespace calmora
