/*
 * Checks the integer cluster size, the node layout derived from it, its text, JSON and GraphQL
 * forms, and the helpers that format, parse and judge sizes. Tables pair an input with the
 * expected value or the complete error text, so rewording a message breaks them. Inputs cluster
 * around the edges where a rule, a layout band or a rounding changes. The tests keep no state
 * between them, so they may run in any order.
 */
#include "cluster/size/units.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "cluster/layout.h"
#include "cluster/size/const.h"
#include "cluster/size/text.h"
#include "cluster/size/util.h"

namespace calmora::cluster::size {
namespace {

// Turns success into an empty text, which lets one table column hold both valid and failing rows.
// A failure whose text is empty would pass for success.
std::string ErrorText(const Status& s) { return s ? "" : s.error().Text(); }

// Rows that break several rules fix which one is reported. 66001 is odd, above the maximum and no
// multiple of 1000, yet parity is named; -3 is odd and below 250, and parity wins again. INT64_MIN
// is even and so gets the small-size message.
TEST(MilliUnitTest, Validate) {
  const struct {
    std::int64_t m;
    std::string want;  // empty: valid
  } cases[] = {
      {250, ""},
      {500, ""},
      {1000, ""},
      {2000, ""},
      {64000, ""},
      {0, "unsupported small milliUnit (0), supported small milliUnits: 250, 500, 1000"},
      {750, "unsupported small milliUnit (750), supported small milliUnits: 250, 500, 1000"},
      {-2, "unsupported small milliUnit (-2), supported small milliUnits: 250, 500, 1000"},
      {1500, "milliUnit (1500) must be a multiple of thousand"},
      {65000, "milliUnit (65000) is too large, maximum is 64000"},
      {66001, "milliUnit must be even number, is (66001)"},
      {-3, "milliUnit must be even number, is (-3)"},
      {INT64_MIN,
       "unsupported small milliUnit (-9223372036854775808), supported small "
       "milliUnits: 250, 500, 1000"},
      {INT64_MAX, "milliUnit must be even number, is (9223372036854775807)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText(MilliUnit(c.m).Validate()), c.want) << c.m;
  }
}

// Sizes sit on both sides of each band edge, including ones Validate refuses, because the layout
// is defined for them too. The count is the size divided by 2000 times the leaf height, cut to an
// integer: 16000 / 2000 gives 8, while 16001 moves to height 2.0 and 16001 / 4000 gives 4.
TEST(MilliUnitTest, NodeLayoutAtBandEdges) {
  const struct {
    std::int64_t m;
    double height;
    std::int64_t storage;
    double agg_height;
    std::int64_t count;
  } cases[] = {
      {-1000, 0.125, 128, 0.125, -4}, {0, 0.125, 128, 0.125, 0},
      {250, 0.125, 128, 0.125, 1},    {251, 0.25, 256, 0.125, 0},
      {500, 0.25, 256, 0.125, 1},     {501, 0.5, 512, 0.5, 0},
      {1000, 0.5, 512, 0.5, 1},       {1001, 1.0, 1024, 0.5, 0},
      {2000, 1.0, 1024, 0.5, 1},      {4000, 1.0, 1024, 0.5, 2},
      {16000, 1.0, 1024, 0.5, 8},     {16001, 2.0, 2048, 1.0, 4},
      {18000, 2.0, 2048, 1.0, 4},     {20000, 2.0, 2048, 1.0, 5},
      {32000, 2.0, 2048, 1.0, 8},     {32001, 4.0, 2048, 1.0, 4},
      {64000, 4.0, 2048, 1.0, 8},     {INT64_MAX, 4.0, 2048, 1.0, INT64_MAX / 8000},
  };
  for (const auto& c : cases) {
    const MilliUnit m(c.m);
    // Exact comparison of floating-point values works here because the heights are powers of two
    // and have exact binary forms.
    EXPECT_EQ(m.Height().value, c.height) << c.m;
    EXPECT_EQ(m.LeafStorage().value, c.storage) << c.m;
    EXPECT_EQ(m.AggHeight().value, c.agg_height) << c.m;
    // Aggregator storage is the same in every band, so it has no column in the table.
    EXPECT_EQ(m.AggStorage().value, 128) << c.m;
    EXPECT_EQ(m.Count(), c.count) << c.m;
  }
}

TEST(MilliUnitTest, TextForms) {
  EXPECT_EQ(MilliUnit(0).String(), "0 milliunits");
  EXPECT_EQ(MilliUnit(250).String(), "250 milliunits");
  EXPECT_EQ(MilliUnit(250).Units(), 0.25);
  EXPECT_EQ(MilliUnit(-1500).Units(), -1.5);
  std::string gql;
  MilliUnit(-250).MarshalGQL(gql);
  EXPECT_EQ(gql, "-250");
  for (std::int64_t m : {250, 500, 1000}) EXPECT_TRUE(MilliUnit(m).IsSmallSize()) << m;
  // 249 and 750 show that membership goes by exact value, not by lying below some limit.
  for (std::int64_t m : {0, 249, 750, 2000}) EXPECT_FALSE(MilliUnit(m).IsSmallSize()) << m;
}

TEST(MilliUnitTest, JSONAndRules) {
  std::string out;
  json::Writer w(out);
  MilliUnit(-500).WriteJSON(w);
  EXPECT_EQ(out, "-500");
  MilliUnit m(7);
  ASSERT_TRUE(m.ReadJSON(boost::json::value(2000)));
  EXPECT_EQ(m.value(), 2000);
  // JSON null succeeds and leaves the earlier value in place.
  ASSERT_TRUE(m.ReadJSON(boost::json::value(nullptr)));
  EXPECT_EQ(m.value(), 2000);
  // A fraction, a quoted number and 2^63, one more than a signed 64-bit integer can hold, are
  // refused. The old value survives, unlike in UnmarshalGQL, where input that cannot be read
  // stores 0.
  for (const boost::json::value& bad : {boost::json::value(1.5), boost::json::value("1000"),
                                        boost::json::value(std::uint64_t{1} << 63)}) {
    EXPECT_FALSE(m.ReadJSON(bad));
    EXPECT_EQ(m.value(), 2000);
  }
  // Rules see the integer: zero is blank, thresholds compare the count.
  EXPECT_EQ(ErrorText(util::Validate(MilliUnit(0), {util::Required})), "cannot be blank");
  EXPECT_EQ(ErrorText(util::Validate(MilliUnit(65000), {util::Min(250), util::Max(64000)})),
            "must be no greater than 64000");
}

TEST(MilliUnitTest, UnmarshalGQL) {
  const struct {
    util::Dynamic in;
    std::int64_t stored;
    std::string err;
  } cases[] = {
      {util::Dynamic::Text("2000"), 2000, ""},
      {util::Dynamic::Text("+250"), 250, ""},
      {util::Dynamic::Int(64000), 64000, ""},
      {util::Dynamic::Text("750"), 750,
       "unsupported small milliUnit (750), supported small milliUnits: 250, 500, 1000"},
      // Integers are taken unchanged, beyond 32 bits too; only the rules judge them.
      {util::Dynamic::Int(5'000'000'000), 5'000'000'000,
       "milliUnit (5000000000) is too large, maximum is 64000"},
      {util::Dynamic::Text("abc"), 0, "parsing \"abc\": invalid syntax"},
      {util::Dynamic::Text(""), 0, "parsing \"\": invalid syntax"},
      {util::Dynamic::Text("1e3"), 0, "parsing \"1e3\": invalid syntax"},
      {util::Dynamic::Text("3000000000"), 0, "parsing \"3000000000\": value out of range"},
      {util::Dynamic::Text("-2147483649"), 0, "parsing \"-2147483649\": value out of range"},
      {util::Dynamic::Text("99999999999999999999999"), 0,
       "parsing \"99999999999999999999999\": value out of range"},
      {util::Dynamic::Bool(true), 0, "bool is not an int"},
      {util::Dynamic::Float(2000), 0, "float64 is not an int"},
      {util::Dynamic::Null(), 0, "<nil> is not an int"},
      {util::Dynamic::Bytes("2000"), 0, "[]byte is not an int"},
  };
  for (const auto& c : cases) {
    // The starting value matches no expected result, so a stored 0 proves that the call wrote it
    // and did not just leave the value alone.
    MilliUnit m(1234);
    EXPECT_EQ(ErrorText(m.UnmarshalGQL(c.in)), c.err) << c.in.KindName();
    EXPECT_EQ(m.value(), c.stored) << c.in.KindName();
  }
}

TEST(LayoutTest, FixedLayouts) {
  EXPECT_EQ(cluster::S00.HALeafCount().value, 2);
  // The qualified name is the complete layout; the unqualified one is the size constant of this
  // namespace. Both must give the same thousandths.
  EXPECT_EQ(cluster::S00.Millis(), S00.value());
  EXPECT_EQ(cluster::S0.Millis(), S0.value());
  EXPECT_EQ(cluster::S1.Millis(), S1.value());
  EXPECT_EQ(cluster::S1.Aggregator.Count.value, 3);
  EXPECT_EQ(cluster::S0.Leaf.Storage.value, 256);
  // A layout's leaf figures agree with those derived from its size.
  for (const Size& s : {cluster::S00, cluster::S0, cluster::S1}) {
    const MilliUnit m(s.Millis());
    EXPECT_EQ(m.Height(), s.Leaf.Height);
    EXPECT_EQ(m.LeafStorage(), s.Leaf.Storage);
    EXPECT_EQ(m.Count(), s.Leaf.Count.value);
  }
}

// The type is judged before the number: a plain 4 is even but is refused because it is not an
// optional. The absent value is a typed optional, so it still counts as an integer reference and
// passes.
TEST(IsEvenOrNilTest, Cases) {
  const std::optional<std::int64_t> absent;
  const struct {
    util::Subject in;
    std::string err;
  } cases[] = {
      {util::SubjectOf(absent), ""},
      {util::SubjectOf(std::optional<std::int64_t>(2)), ""},
      {util::SubjectOf(std::optional<int>(0)), ""},
      {util::SubjectOf(std::optional<std::int64_t>(3)), "must be even number"},
      {util::SubjectOf(std::optional<std::int64_t>(-3)), "must be even number"},
      {util::SubjectOf(4), "must be int type"},
      {util::SubjectOf(std::optional<std::string>("2")), "must be int type"},
      {util::SubjectOf(std::optional<double>(2)), "must be int type"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(IsEvenOrNil(c.in)), c.err) << c.in.type_name;
}

TEST(SizeTextTest, MilliUnitsToString) {
  const struct {
    std::int64_t m;
    const char* want;
  } cases[] = {
      {250, "0.25"},   {500, "0.5"},
      {1000, "1.0"},   {2000, "2.0"},
      {64000, "64.0"}, {0, "0.00"},
      {125, "0.12"},   {375, "0.38"},
      {1250, "1.2"},   {16500, "16.5"},
      {2299, "2.3"},   {-250, "-0.25"},
      {499, "0.50"},   {INT64_MAX, "9223372474941440.0"},  // float precision
  };
  for (const auto& c : cases) EXPECT_EQ(MilliUnitsToString(c.m), c.want) << c.m;
  // Every size a user can type, and the rounding at each step, against the
  // general formatter's rounding of the same float.
  for (std::int64_t m = -3000; m <= 130000; ++m) {
    // The conversion to single precision must come before the division, since double precision
    // could round some sizes to another digit. Negative sizes fall below 0.5 and so get two
    // decimals.
    const float units = static_cast<float>(m) / 1000.0f;
    const std::string want =
        units < 0.5f ? fmt::format("{:.2f}", units) : fmt::format("{:.1f}", units);
    // Stops at the first mismatch, which keeps a broken formatter from reporting up to 133001
    // rows.
    ASSERT_EQ(MilliUnitsToString(m), want) << m;
  }
}

// The number is read in single precision and its thousandths are cut, not rounded: 0.7 is held as
// about 0.69999999, which gives 699, while 0.3 is held slightly above 0.3 and gives 300. Overflow
// can come from either step: 1e40 does not fit the float, and 1e20 fits it but its thousandths do
// not fit 64 bits.
TEST(SizeTextTest, MilliUnitsFromText) {
  const struct {
    const char* in;
    std::optional<std::int64_t> want;  // nullopt: refused with err
    const char* err;
  } cases[] = {
      {"0.25", 250, ""},
      {"0.5", 500, ""},
      {"1", 1000, ""},
      {"1.000", 1000, ""},
      {"+2", 2000, ""},
      {"2.3", 2299, ""},  // single precision lies just below 2.3
      {"0.7", 699, ""},
      {"1.5", 1500, ""},
      {"0.3", 300, ""},
      {"-1", -1000, ""},
      {"1e3", 1000000, ""},
      {".5", 500, ""},
      {"5.", 5000, ""},
      {"1e-50", 0, ""},  // too small to represent: zero
      {"abc", std::nullopt, "parsing \"abc\": invalid syntax"},
      {"", std::nullopt, "parsing \"\": invalid syntax"},
      {"inf", std::nullopt, "parsing \"inf\": invalid syntax"},
      {"-Infinity", std::nullopt, "parsing \"-Infinity\": invalid syntax"},
      {"nan", std::nullopt, "parsing \"nan\": invalid syntax"},
      {"0x1p1", std::nullopt, "parsing \"0x1p1\": invalid syntax"},
      {"1e", std::nullopt, "parsing \"1e\": invalid syntax"},
      {" 1", std::nullopt, "parsing \" 1\": invalid syntax"},
      {"1e40", std::nullopt, "parsing \"1e40\": value out of range"},
      {"-1e39", std::nullopt, "parsing \"-1e39\": value out of range"},
      // Representable in single precision, but its thousandths exceed 64 bits.
      {"1e20", std::nullopt, "parsing \"1e20\": value out of range"},
      {"3e38", std::nullopt, "parsing \"3e38\": value out of range"},
      {"0.001e42", std::nullopt, "parsing \"0.001e42\": value out of range"},
      {"1000e-50", 0, ""},
      {"1e99999999999999999999", std::nullopt,
       "parsing \"1e99999999999999999999\": value out of range"},
  };
  for (const auto& c : cases) {
    Result<std::int64_t> got = MilliUnitsFromText(c.in);
    if (c.want) {
      // Must end the test on failure, because the next line reads a value that a failed result
      // does not hold. The streamed error is evaluated only in that case.
      ASSERT_TRUE(got) << c.in << ": " << got.error().Text();
      EXPECT_EQ(*got, *c.want) << c.in;
    } else {
      ASSERT_FALSE(got) << c.in << " gave " << *got;
      EXPECT_EQ(got.error().Text(), c.err);
    }
  }
}

}  // namespace
}  // namespace calmora::cluster::size
