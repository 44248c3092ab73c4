/*
 * Tests the size flag on two levels: Size::Set, which turns a number of units into a size, and
 * ParseFloat32, which reads the number for it. The helpers build the expected messages. A syntax
 * or range message means the number itself was refused, while an invalid-size message means it was
 * read but is not an offered size.
 */
#include "cli/pflag/size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace calmora::cli::pflag {
namespace {

namespace ccs = graph::customclustersize;

std::string InvalidSize(std::string_view shown) {
  return "invalid --size " + std::string(shown) + ", indicate one of (0.25, 0.5, 1.0, 2.0, ...)";
}

// The argument brings its own quotes and escapes, since the message shows the text quoted: a line
// feed in the input appears as a backslash and an n.
std::string Syntax(std::string_view quoted) {
  return "strconv.ParseFloat: parsing " + std::string(quoted) + ": invalid syntax";
}

std::string Range(std::string_view quoted) {
  return "strconv.ParseFloat: parsing " + std::string(quoted) + ": value out of range";
}

TEST(SizeFlag, AcceptedSizes) {
  struct Case {
    std::string text;
    std::int64_t units;
    ccs::CustomClusterSize size;
  };
  // Thousandths are truncated before the comparison, so 2.0004 becomes 2000 and passes as two
  // units.
  const Case cases[] = {
      {"0.25", 0, ccs::S00}, {"0.5", 0, ccs::S0},  {"1", 1, ccs::S1},  {"1.0", 1, ccs::S1},
      {"1.000", 1, ccs::S1}, {"+1", 1, ccs::S1},   {"2", 2, ccs::S},   {"2.0004", 2, ccs::S},
      {"1e3", 1000, ccs::S}, {"0x1p1", 2, ccs::S}, {".5", 0, ccs::S0}, {"64.", 64, ccs::S},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Size s;
    ASSERT_TRUE(s.Set(c.text).has_value());
    EXPECT_EQ(s.Units(), c.units);
    // 0.25 and 0.5 both count zero units, so only the size value tells them apart.
    EXPECT_EQ(s.CustomClusterSize(), c.size);
    EXPECT_EQ(s.String(), std::to_string(c.units));
  }
}

TEST(SizeFlag, RefusedSizes) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The shown size has two decimals below half a unit, negatives included, so -1 reads -1.00; from
  // half a unit on it has one, so 0.75 reads 0.8. 1e30 fits single precision and fails only as a
  // size, whereas 1e40 already fails as a number.
  const Case cases[] = {
      // Rounded to single precision first: 2.3 is 2299 thousandths.
      {"2.3", InvalidSize("2.3")},
      {"1.5", InvalidSize("1.5")},
      {"0.3", InvalidSize("0.30")},
      {"0", InvalidSize("0.00")},
      {"-1", InvalidSize("-1.00")},
      {"0.75", InvalidSize("0.8")},
      {"1e-50", InvalidSize("0.00")},  // too small for single precision: zero
      // Numbers that no thousandths count holds are refused, never converted.
      {"inf", InvalidSize("inf")},
      {"-Infinity", InvalidSize("-inf")},
      {"NaN", InvalidSize("nan")},
      {"1e30", InvalidSize("1000000015047466219876688855040.0")},
      {"abc", Syntax("\"abc\"")},
      {"", Syntax("\"\"")},
      {" 1", Syntax("\" 1\"")},
      {"1_000", Syntax("\"1_000\"")},
      {"a\"\n", Syntax("\"a\\\"\\n\"")},
      {"1e40", Range("\"1e40\"")},
      {"-0x1p200", Range("\"-0x1p200\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Size s;
    const Status st = s.Set(c.text);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), c.error);
  }
}

TEST(SizeFlag, RefusalKeepsEarlierValueAndLastSetWins) {
  Size s;
  EXPECT_EQ(s.String(), "0");
  EXPECT_EQ(s.Type(), "SIZE");
  ASSERT_TRUE(s.Set("4").has_value());
  ASSERT_TRUE(s.Set("3").has_value());
  // These fail at different steps: "abc" on syntax, "1e40" on range, "inf" on the thousandths
  // limit and "1.5" on the comparison with the offered sizes. None of them may touch the 3 set
  // before.
  for (const char* bad : {"abc", "1.5", "inf", "1e40"}) EXPECT_FALSE(s.Set(bad).has_value());
  EXPECT_EQ(s.Units(), 3);
  EXPECT_EQ(s.CustomClusterSize(), ccs::S);
}

TEST(ParseFloat32, FormsAndRounding) {
  struct Case {
    std::string text;
    float want;
  };
  // In the hexadecimal forms the exponent is a power of two: 0X1.8P1 is 1.5 * 2 = 3, and 0x10p-4
  // is 16 / 16 = 1.
  const Case cases[] = {
      {"2.3", 2.3f},
      {"-2.5e-1", -0.25f},
      {"1.", 1.0f},
      {"0X1.8P1", 3.0f},
      {"0x.8p0", 0.5f},
      {"0x10p-4", 1.0f},
      {"1E2", 100.0f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"0x1p-200", 0.0f},
      {"1e-40", 1e-40f},
      {"000123.4500", 123.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<float> f = ParseFloat32(c.text);
    ASSERT_TRUE(f.has_value()) << f.error().Text();
    EXPECT_EQ(*f, c.want);
  }
  // Halfway between two floats rounds to the even one: 1 + 2^-24 -> 1.
  EXPECT_EQ(*ParseFloat32("1.000000059604644775390625"), 1.0f);
  // One more unit in the last decimal place lifts the number above the halfway point, so it must
  // round up. Reading it as a double first would lose that digit, see a tie and give 1.
  EXPECT_EQ(*ParseFloat32("1.000000059604644775390626"), std::nextafter(1.0f, 2.0f));
  EXPECT_TRUE(std::isinf(*ParseFloat32("+INF")));
  EXPECT_TRUE(std::isnan(*ParseFloat32("nan")));
}

TEST(ParseFloat32, Refusals) {
  // "0x1.8e1" is refused because e is a hexadecimal digit there, which leaves the number without
  // its p exponent. The last text is a digit outside ASCII.
  for (const char* text : {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "1e5x", "0x", "0x1",
                           "0x.p1", "0x1p", "0x1.8e1", "infin", "infinit", "nan1", "1,5", "١"}) {
    SCOPED_TRACE(text);
    const Result<float> f = ParseFloat32(text);
    ASSERT_FALSE(f.has_value());
    EXPECT_NE(f.error().Text().find(": invalid syntax"), std::string::npos) << f.error().Text();
  }
  // 3.40282357e38 lies just past the point up to which numbers still round to the largest float,
  // as 3.4028235e38 does above. The very long exponent cannot overflow the scan, which stops
  // adding digits once the exponent reaches a billion.
  for (const char* text : {"3.40282357e38", "1e39", "-1e999999999999999999999", "0x1p128"}) {
    SCOPED_TRACE(text);
    const Result<float> f = ParseFloat32(text);
    ASSERT_FALSE(f.has_value());
    EXPECT_NE(f.error().Text().find(": value out of range"), std::string::npos) << f.error().Text();
  }
}

}  // namespace
}  // namespace calmora::cli::pflag
