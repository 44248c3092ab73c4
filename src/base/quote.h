// The double-quoted text form used in messages (the %q of the messages):
// printable characters as they are, the usual backslash escapes, \xNN for
// bytes that are not valid UTF-8, \uNNNN and \UNNNNNNNN for other
// non-printable characters.
#pragma once

#include <string>
#include <string_view>

namespace calmora {

// "text" with escapes.
std::string Quote(std::string_view s);

// 'c' with escapes: the form of a single character.
std::string QuoteRune(char32_t r);

// `text` when it can be written between back-quotes, else Quote(s).
std::string QuoteBackquoted(std::string_view s);

// Whether a code point counts as printable in quoted output.
bool IsPrintRune(char32_t r);

}  // namespace calmora
