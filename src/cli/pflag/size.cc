#include "cli/pflag/size.h"

#include <fmt/core.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "base/quote.h"
#include "cluster/layout.h"
#include "cluster/size/text.h"

namespace calmora::cli::pflag {

namespace {

namespace ccs = graph::customclustersize;

Error NumberError(std::string_view text, std::string_view reason) {
  return Errorf("strconv.ParseFloat: parsing {}: {}", Quote(text), reason);
}

bool IsHexDigit(char c) {
  return IsDigitASCII(c) || (LowerASCII(c) >= 'a' && LowerASCII(c) <= 'f');
}

// The mantissa and exponent of a number's text, checked for form. `lead` is
// the power of the base (10, or 2 for hexadecimal) of the first significant
// digit plus the exponent, saturated: it tells a number too large for single
// precision from one too small when the conversion refuses both alike.
struct Shape {
  std::string_view digits;  // mantissa and exponent, without sign or "0x"
  bool hex = false;
  bool zero = true;  // no significant digit
  std::int64_t lead = 0;
};

constexpr std::int64_t kSaturate = 1'000'000'000;

std::optional<Shape> Scan(std::string_view s) {
  Shape shape;
  if (s.size() >= 2 && s[0] == '0' && LowerASCII(s[1]) == 'x') {
    shape.hex = true;
    s.remove_prefix(2);
  }
  shape.digits = s;
  const auto is_digit = shape.hex ? IsHexDigit : IsDigitASCII;
  const std::int64_t step = shape.hex ? 4 : 1;  // powers of the exponent's base per digit

  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  std::int64_t lead = 0;
  for (; i < s.size() && is_digit(s[i]); ++i, ++int_digits) {
    if (shape.zero && s[i] != '0') shape.zero = false;
    if (!shape.zero && lead < kSaturate) lead += step;
  }
  if (!shape.zero) lead -= step;  // the first significant digit counts as zero
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && is_digit(s[i]); ++i, ++frac_digits) {
      if (shape.zero) {
        if (lead > -kSaturate) lead -= step;
        if (s[i] != '0') shape.zero = false;
      }
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;

  const char exp_char = shape.hex ? 'p' : 'e';
  if (i < s.size() && LowerASCII(s[i]) == exp_char) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size() || !IsDigitASCII(s[i])) return std::nullopt;
    std::int64_t exp = 0;
    for (; i < s.size() && IsDigitASCII(s[i]); ++i) {
      if (exp < kSaturate) exp = exp * 10 + (s[i] - '0');
    }
    lead += negative ? -exp : exp;
  } else if (shape.hex) {
    return std::nullopt;  // a hexadecimal mantissa needs its binary exponent
  }
  if (i != s.size()) return std::nullopt;
  shape.lead = lead;
  return shape;
}

// The size text of a number of units that no thousandths count can hold,
// by the rule of MilliUnitsToString: two decimals below half a unit, one
// from there on. NaN compares false and so takes one decimal.
std::string UnitsText(float units) {
  return units < 0.5f ? fmt::format("{:.2f}", units) : fmt::format("{:.1f}", units);
}

Error InvalidSize(std::string_view size_text) {
  return Errorf("invalid --size {}, indicate one of (0.25, 0.5, 1.0, 2.0, ...)", size_text);
}

}  // namespace

Result<float> ParseFloat32(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (EqualFoldASCII(s, "inf") || EqualFoldASCII(s, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity()
                    : std::numeric_limits<float>::infinity();
  }
  if (EqualFoldASCII(s, "nan")) return std::numeric_limits<float>::quiet_NaN();

  const std::optional<Shape> shape = Scan(s);
  if (!shape) return Fail(NumberError(text, "invalid syntax"));

  float value = 0;
  const char* first = shape->digits.data();
  const char* last = first + shape->digits.size();
  const auto [end, ec] = std::from_chars(
      first, last, value, shape->hex ? std::chars_format::hex : std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    if (!shape->zero && shape->lead >= 0) return Fail(NumberError(text, "value out of range"));
    value = 0;
  } else if (ec != std::errc() || end != last) {
    return Fail(NumberError(text, "invalid syntax"));
  }
  return negative ? -value : value;
}

Status Size::Set(std::string_view text) {
  const Result<float> units = ParseFloat32(text);
  if (!units) return Fail(units.error());

  // Converting a double outside the int64 range (or NaN) to an integer is
  // undefined, so such sizes are refused before the conversion. 2^63 is
  // exact in double precision.
  const double thousandths = std::trunc(static_cast<double>(*units) * 1000.0);
  constexpr double kLimit = 9223372036854775808.0;
  if (!(thousandths > -kLimit && thousandths < kLimit)) return Fail(InvalidSize(UnitsText(*units)));
  const auto millis = static_cast<std::int64_t>(thousandths);

  if (millis == cluster::S00.Millis()) {
    units_ = 0;
    size_ = ccs::S00;
  } else if (millis == cluster::S0.Millis()) {
    units_ = 0;
    size_ = ccs::S0;
  } else if (millis == cluster::S1.Millis()) {
    units_ = 1;
    size_ = ccs::S1;
  } else if (millis >= 1000 && millis % 1000 == 0) {
    units_ = millis / 1000;
    size_ = ccs::S;
  } else {
    return Fail(InvalidSize(cluster::size::MilliUnitsToString(millis)));
  }
  return Ok();
}

}  // namespace calmora::cli::pflag
