#include "cli/pflag/cidr.h"

#include "base/utf8.h"
#include "util/validate.h"

namespace calmora::cli::pflag {

namespace {

// Unicode white space, as users may paste it around a range.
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

// The length of the white space at the start of s.
std::size_t LeadingSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const DecodedRune d = DecodeRune(s.substr(i));
    if (!d.valid || !IsSpace(d.rune)) break;
    i += d.size;
  }
  return i;
}

std::string_view TrimSpace(std::string_view s) {
  s.remove_prefix(LeadingSpace(s));
  // Walk forward and remember where the last non-space code point ends, so
  // that multi-byte spaces at the end are found without decoding backwards.
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const DecodedRune d = DecodeRune(s.substr(i));
    i += d.size;
    if (!d.valid || !IsSpace(d.rune)) end = i;
  }
  return s.substr(0, end);
}

}  // namespace

Status CIDR::Set(std::string_view text) {
  std::vector<std::string> ips;
  if (!text.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text.find(',', start);
      const std::string_view piece = text.substr(
          start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      if (auto st = util::CheckCIDR(TrimSpace(piece)); !st) return st;
      ips.emplace_back(piece);
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }
  ips_ = std::move(ips);
  return Ok();
}

std::string CIDR::String() const {
  std::string out;
  if (!ips_) return out;
  for (std::size_t i = 0; i < ips_->size(); ++i) {
    if (i > 0) out += ',';
    out += (*ips_)[i];
  }
  return out;
}

}  // namespace calmora::cli::pflag
