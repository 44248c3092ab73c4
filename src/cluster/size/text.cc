#include "cluster/size/text.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/ascii.h"
#include "base/quote.h"

namespace calmora::cluster::size {

namespace {

// The parts of a number in plain decimal notation: [sign] digits [. digits]
// [e [sign] digits], with at least one digit before the exponent.
struct Decimal {
  std::string_view integer;
  std::string_view fraction;
  std::int64_t exponent = 0;  // saturated far beyond any representable value
};

std::optional<Decimal> SplitDecimal(std::string_view s) {
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t start = i;
  while (i < s.size() && IsDigitASCII(s[i])) ++i;
  d.integer = s.substr(start, i - start);
  if (i < s.size() && s[i] == '.') {
    start = ++i;
    while (i < s.size() && IsDigitASCII(s[i])) ++i;
    d.fraction = s.substr(start, i - start);
  }
  if (d.integer.empty() && d.fraction.empty()) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    for (; i < s.size() && IsDigitASCII(s[i]); ++i) {
      if (d.exponent < 1'000'000) d.exponent = d.exponent * 10 + (s[i] - '0');
    }
    if (negative) d.exponent = -d.exponent;
  }
  if (i != s.size()) return std::nullopt;
  return d;
}

// Whether a number too large or too small for the floating-point type is
// large (true) or small. k below is the power of ten of the first
// significant digit.
bool IsLarge(const Decimal& d) {
  std::int64_t k = 0;
  std::size_t p = d.integer.find_first_not_of('0');
  if (p != std::string_view::npos) {
    k = static_cast<std::int64_t>(d.integer.size() - p) - 1;
  } else {
    std::size_t q = d.fraction.find_first_not_of('0');
    if (q == std::string_view::npos) return false;  // zero
    k = -static_cast<std::int64_t>(q) - 1;
  }
  return k + d.exponent >= 0;
}

Error ParseError(std::string_view text, std::string_view reason) {
  return Errorf("parsing {}: {}", Quote(text), reason);
}

}  // namespace

std::string MilliUnitsToString(std::int64_t m) {
  // Printed for every cluster of a list, and a list holds few distinct
  // sizes: the texts of recent values are kept, per thread, since the fixed
  // precision conversion below is slow.
  struct Entry {
    bool set = false;
    std::int64_t m = 0;
    std::uint8_t size = 0;
    char text[48];
  };
  thread_local Entry recent[8];
  thread_local std::uint8_t next = 0;  // the entry replaced next
  for (const Entry& k : recent) {
    if (k.set && k.m == m) return std::string(k.text, k.size);
  }
  Entry& e = recent[next];
  next = (next + 1) % 8;

  const float units = static_cast<float>(m) / 1000.0f;
  // Without a format string; the digits are the exactly rounded ones either
  // way. The largest count gives 20 digits before the point.
  const std::to_chars_result r = std::to_chars(e.text, e.text + sizeof e.text, units,
                                               std::chars_format::fixed, units < 0.5f ? 2 : 1);
  e.set = true;
  e.m = m;
  e.size = static_cast<std::uint8_t>(r.ptr - e.text);
  return std::string(e.text, e.size);
}

Result<std::int64_t> MilliUnitsFromText(std::string_view text) {
  const std::optional<Decimal> decimal = SplitDecimal(text);
  if (!decimal) return Fail(ParseError(text, "invalid syntax"));

  // from_chars takes no leading plus.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  float units = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), units);
  if (ec == std::errc::result_out_of_range) {
    if (IsLarge(*decimal)) return Fail(ParseError(text, "value out of range"));
    units = 0;
  } else if (ec != std::errc() || end != digits.data() + digits.size()) {
    return Fail(ParseError(text, "invalid syntax"));
  }
  if (!std::isfinite(units)) return Fail(ParseError(text, "value out of range"));

  // Converting a double outside the int64 range is undefined, so check first;
  // 2^63 is exact in double precision.
  const double thousandths = static_cast<double>(units) * 1000.0;
  constexpr double kLimit = 9223372036854775808.0;
  if (!(thousandths > -kLimit && thousandths < kLimit)) {
    return Fail(ParseError(text, "value out of range"));
  }
  return static_cast<std::int64_t>(thousandths);
}

}  // namespace calmora::cluster::size
