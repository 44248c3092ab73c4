// Strict UTF-8 decoding: one code point at a time, rejecting overlong forms,
// surrogates and values beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace calmora {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;     // kRuneError for an invalid sequence
  std::size_t size;  // bytes consumed: 1 for an invalid sequence
  bool valid;
};

// Decodes the code point that starts at s[0]; s must not be empty.
DecodedRune DecodeRune(std::string_view s);

// Appends the UTF-8 form of r to out.
void AppendRune(std::string& out, char32_t r);

bool ValidUTF8(std::string_view s);

// Whether r is Unicode white space (the White_Space property).
bool IsSpace(char32_t r);

// s without the Unicode white space at either end. Bytes that are not
// UTF-8 are not white space.
std::string_view TrimSpace(std::string_view s);

}  // namespace calmora
