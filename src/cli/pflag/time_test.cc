#include "cli/pflag/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace calmora::cli::pflag {
namespace {

// Zones written as POSIX rules, so the tests need no zone database.
constexpr const char* kIndia = "IST-5:30";                  // UTC+05:30 all year
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";  // -05:00, -04:00 in summer
constexpr const char* kUTC = "UTC0";

// Sets TZ for one test and puts the process's setting back afterwards.
class TimeFlag : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

const Timestamp kNow = Timestamp::Date(2023, 5, 6, 7, 8, 9, 500'000'000);

TEST_F(TimeFlag, AbsoluteLayouts) {
  struct Case {
    const char* tz;
    std::string text;
    std::string utc;
  };
  const Case cases[] = {
      // Texts with a zone keep their offset, whatever TZ says.
      {kIndia, "2022-01-02T15:04:05-0700", "2022-01-02T22:04:05Z"},
      {kNewYork, "2022-01-02T15:04:05+0130", "2022-01-02T13:34:05Z"},
      {kIndia, "2022-01-02T15:04:05+02:00", "2022-01-02T13:04:05Z"},
      {kNewYork, "2022-01-02T15:04:05Z", "2022-01-02T15:04:05Z"},
      // Fractions of the seconds in the first three layouts.
      {kIndia, "2022-01-02T15:04:05.123456789-0700", "2022-01-02T22:04:05.123456789Z"},
      {kIndia, "2022-01-02T15:04:05.5Z", "2022-01-02T15:04:05.5Z"},
      {kIndia, "2022-01-02T15:04:05.1234567891234Z", "2022-01-02T15:04:05.123456789Z"},
      {kNewYork, "2022-01-02T15:04:05.25", "2022-01-02T20:04:05.25Z"},
      // One-digit hour.
      {kUTC, "2022-01-02T5:04:05Z", "2022-01-02T05:04:05Z"},
      {kIndia, "2022-01-02T5:04:05", "2022-01-01T23:34:05Z"},
      // Local time, in two zones and across daylight saving time.
      {kIndia, "2022-01-02T15:04:05", "2022-01-02T09:34:05Z"},
      {kNewYork, "2022-01-02T15:04:05", "2022-01-02T20:04:05Z"},
      {kNewYork, "2022-07-02T15:04:05", "2022-07-02T19:04:05Z"},
      // A date alone is local midnight.
      {kIndia, "2022-01-02", "2022-01-01T18:30:00Z"},
      {kNewYork, "2022-01-02", "2022-01-02T05:00:00Z"},
      {kNewYork, "2024-02-29", "2024-02-29T05:00:00Z"},
      {kUTC, "0000-01-01", "0000-01-01T00:00:00Z"},
      {kUTC, "9999-12-31T23:59:59+00:00", "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.text);
    UseZone(c.tz);
    const Result<Timestamp> t = ParseTimeAt(c.text, kNow);
    ASSERT_TRUE(t.has_value()) << t.error().Text();
    EXPECT_EQ(t->Offset(), 0);
    EXPECT_EQ(t->FormatRFC3339(), c.utc);
  }
}

TEST_F(TimeFlag, RelativeSpans) {
  UseZone(kNewYork);
  struct Case {
    std::string text;
    std::string utc;
  };
  const Case cases[] = {
      {"+3h30m", "2023-05-06T10:38:09.5Z"},
      {"90m", "2023-05-06T08:38:09.5Z"},
      {"-1.5h", "2023-05-06T05:38:09.5Z"},
      {"0", "2023-05-06T07:08:09.5Z"},
      {"1h1.5s", "2023-05-06T08:08:11Z"},
      {".5s", "2023-05-06T07:08:10Z"},
      {"1ms2us3\u00b5s4ns", "2023-05-06T07:08:09.501005004Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<Timestamp> t = ParseTimeAt(c.text, kNow);
    ASSERT_TRUE(t.has_value()) << t.error().Text();
    EXPECT_EQ(t->FormatRFC3339(), c.utc);
  }
}

TEST_F(TimeFlag, RefusedTextsGiveTheFormatsMessage) {
  UseZone(kIndia);
  const std::string formats =
      "Failed to set time: unknown time format.\nValid formats are:\n"
      "2006-01-02T15:04:05-0700\n2006-01-02T15:04:05Z07:00\n2006-01-02T15:04:05\n2006-01-02";
  for (const char* text : {"3d",
                           "",
                           "2023-02-29",
                           "2022-04-31",
                           "2022-13-01",
                           "2022-00-10",
                           "2022-01-00",
                           "2022-01-02T24:00:00Z",
                           "2022-01-02T15:60:00Z",
                           "2022-01-02T15:04:60Z",
                           "2022-01-02T15:04:05+0200x",
                           "2022-01-02T15:04:05+02",
                           "2022-01-02T15:04:05z",
                           "2022-01-02T15:04:05.",
                           "2022-01-02T15:04:05,5Z",
                           "2022-01-02T15:04",
                           "2022-1-02",
                           "22-01-02",
                           "2022-01-02 15:04:05",
                           "2022-01-02T123:04:05Z",
                           "+2022-01-02",
                           "2022-01-02T15:04:05+24:00",
                           "now"}) {
    SCOPED_TRACE(text);
    Time t;
    const Status st = t.Set(text);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), formats);
    EXPECT_FALSE(t.IsSet());
  }
}

TEST_F(TimeFlag, StringIsLocalRFC3339WithWholeSeconds) {
  Time t;
  EXPECT_EQ(t.String(), "");
  EXPECT_EQ(t.Type(), "TIME");
  ASSERT_TRUE(t.Set("2022-01-02T15:04:05.9Z").has_value());
  ASSERT_TRUE(t.IsSet());
  EXPECT_EQ(t.Instant().FormatRFC3339(), "2022-01-02T15:04:05.9Z");
  // The zone is looked up when the text is asked for.
  UseZone(kIndia);
  EXPECT_EQ(t.String(), "2022-01-02T20:34:05+05:30");
  UseZone(kNewYork);
  EXPECT_EQ(t.String(), "2022-01-02T10:04:05-05:00");
  UseZone(kUTC);
  EXPECT_EQ(t.String(), "2022-01-02T15:04:05Z");

  // A refusal keeps the earlier instant.
  EXPECT_FALSE(t.Set("2022-02-30").has_value());
  EXPECT_EQ(t.String(), "2022-01-02T15:04:05Z");
}

TEST_F(TimeFlag, SetReadsSpansFromTheCurrentTime) {
  UseZone(kUTC);
  Time t;
  const Timestamp before = Timestamp::Now();
  ASSERT_TRUE(t.Set("+3h30m").has_value());
  const Timestamp after = Timestamp::Now();
  const auto span = std::chrono::minutes(210);
  EXPECT_FALSE(t.Instant().Before(before.Add(span)));
  EXPECT_FALSE(t.Instant().After(after.Add(span)));
}

}  // namespace
}  // namespace calmora::cli::pflag
