/*
 * Converts between bytes and code points, with validation and trimming built on the one decoder.
 * DecodeRune reports a bad sequence as a single byte, so a caller that advances by `size` moves
 * forward on every step and looks again at the bytes after the bad one. ValidUTF8 stops at the
 * first such report, while TrimSpace walks past it and treats the byte as text.
 */
#include "base/utf8.h"

#include <string>

namespace calmora {

DecodedRune DecodeRune(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1, true};
  constexpr DecodedRune kBad{kRuneError, 1, false};
  std::size_t need;
  char32_t r;
  char32_t min;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so this range starts at 0xC2. A stray
  // continuation byte (0x80 to 0xBF) matches no branch and is bad.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, r = b0 & 0x07, min = 0x10000;
  } else {
    return kBad;
  }
  if (s.size() < need + 1) return kBad;
  for (std::size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return kBad;
    r = (r << 6) | (b & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 gives 0, below the minimum 0x800; ED A0 80
  // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kBad;
  return {r, need + 1, true};
}

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUTF8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    if (!d.valid) return false;
    i += d.size;
  }
  return true;
}

bool IsSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view s) {
  // One walk forward: where the first and the last code point that is not
  // white space lie, so spaces at the end are found without decoding
  // backwards.
  std::size_t begin = s.size(), end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const DecodedRune r = DecodeRune(s.substr(i));
    if (!(r.valid && IsSpace(r.rune))) {
      if (begin == s.size()) begin = i;
      end = i + r.size;
    }
    i += r.size;
  }
  // Input that is empty or all white space leaves `begin` at s.size() and `end` at 0, hence the
  // empty view.
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

}  // namespace calmora
