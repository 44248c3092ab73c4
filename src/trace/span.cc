#include "trace/span.h"

#include <fmt/core.h>

#include <cstdint>

namespace calmora::trace {

namespace {

// `v` as a decimal number with `digits` fractional digits, trailing zeros
// (and a bare point) dropped.
std::string Fixed(std::uint64_t v, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string out = fmt::format("{}", v / scale);
  std::string frac = fmt::format("{:0{}}", v % scale, digits);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  return out;
}

}  // namespace

std::string FormatSpan(std::chrono::nanoseconds span) {
  const std::int64_t n = span.count();
  if (n == 0) return "0s";
  // Negating the most negative value would overflow; unsigned arithmetic
  // wraps to the right magnitude.
  const std::uint64_t u =
      n < 0 ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
  const std::string sign = n < 0 ? "-" : "";
  constexpr std::uint64_t kSecond = 1'000'000'000;
  if (u < kSecond) {
    if (u < 1'000) return sign + fmt::format("{}ns", u);
    if (u < 1'000'000) return sign + Fixed(u, 3) + "µs";
    return sign + Fixed(u, 6) + "ms";
  }
  const std::uint64_t secs = u / kSecond;
  std::string out = sign;
  if (secs >= 3600) out += fmt::format("{}h", secs / 3600);
  if (secs >= 60) out += fmt::format("{}m", secs / 60 % 60);
  out += Fixed(secs % 60 * kSecond + u % kSecond, 9) + "s";
  return out;
}

}  // namespace calmora::trace
