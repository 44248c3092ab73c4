/*
 * Checks CronNext through two tables, one of schedules with their expected next time and one of
 * bad texts with their expected message, and then with random texts. The plain schedules and
 * descriptors go through the same entry point, so the tables exercise ParseCron and
 * CronSchedule::Next as well. Results are compared as text, and most rows start from the shared
 * Wednesday noon.
 */
#include "util/extendedcron.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "util/cron.h"

namespace calmora::util {
namespace {

// 2024-01-10 is a Wednesday; 2024-01-01 a Monday.
const Timestamp kWed = Timestamp::Date(2024, 1, 10, 12, 0, 0, 0, 0);

// Folds the three possible outcomes into one string, so that a table row can expect an error, the
// zero time or a real time in the same column.
std::string NextText(std::string_view spec, const Timestamp& t) {
  Result<Timestamp> got = CronNext(spec, t);
  if (!got) return "error: " + got.error().Text();
  return got->IsZero() ? "zero" : got->FormatRFC3339();
}

TEST(CronNextTest, Schedules) {
  // Several rows sit on an edge. Starting exactly at a run must give the following one, so
  // 03:00:00 on the first Tuesday of January leads to February. "MON#5" accepts days 29 to 35, and
  // the Mondays of February and March 2024 end on the 26th and the 25th, so the answer is April
  // 29. From 2097 the search for February 29 stops in 2102, before the next leap year, 2104.
  const struct {
    const char* spec;
    Timestamp from;
    const char* want;
  } cases[] = {
      // The n-th weekday of a month.
      {"0 3 * * 2#1", kWed, "2024-02-06T03:00:00Z"},
      {"0 3 * * 2#1", Timestamp::Date(2024, 1, 2, 2, 59, 59), "2024-01-02T03:00:00Z"},
      {"0 3 * * 2#1", Timestamp::Date(2024, 1, 2, 3, 0, 0), "2024-02-06T03:00:00Z"},
      {"30 8 * * fri#3", kWed, "2024-01-19T08:30:00Z"},
      {"0 0 * * 1#5", kWed, "2024-01-29T00:00:00Z"},
      {"0 0 * * MON#5", Timestamp::Date(2024, 1, 29, 0, 0, 0), "2024-04-29T00:00:00Z"},
      {"0 0 * * 0#1", kWed, "2024-02-04T00:00:00Z"},
      {"0 0 * * 7#+2", kWed, "2024-01-14T00:00:00Z"},
      // Days that never or rarely come: the search ends after five years.
      {"0 0 31 2 *", kWed, "zero"},
      {"0 0 31 2 * ", kWed, "zero"},
      {"0 0 31 4 1#5", kWed, "2024-04-29T00:00:00Z"},  // day 31 or a Monday
      {"0 0 29 2 *", Timestamp::Date(2024, 3, 1, 0, 0, 0), "2028-02-29T00:00:00Z"},
      {"0 0 29 2 *", Timestamp::Date(2097, 3, 1, 0, 0, 0), "zero"},  // 2100 is no leap year
      {"0 0 * 2 1#5", Timestamp::Date(2040, 3, 1, 0, 0, 0), "2044-02-29T00:00:00Z"},
      {"0 0 * 2 1#5", Timestamp::Date(2024, 3, 1, 0, 0, 0), "zero"},
      // Plain five-field schedules.
      {"*/15 * * * *", Timestamp::Date(2024, 1, 10, 12, 7, 30), "2024-01-10T12:15:00Z"},
      {"* * * * *", Timestamp::Date(2024, 12, 31, 23, 59, 0, 1), "2025-01-01T00:00:00Z"},
      {"0 9 * * mon-fri", Timestamp::Date(2024, 1, 12, 10, 0, 0), "2024-01-15T09:00:00Z"},
      {"0 0 13 * 5", kWed, "2024-01-12T00:00:00Z"},  // day 13 or a Friday
      {"0 0 13 * *", kWed, "2024-01-13T00:00:00Z"},
      {"0 0 ? * 5", kWed, "2024-01-12T00:00:00Z"},
      {"0 0 1-5 * */1", kWed, "2024-02-01T00:00:00Z"},  // "*/1" still means every day
      {"0 12 * jan,JUL *", Timestamp::Date(2024, 1, 31, 13, 0, 0), "2024-07-01T12:00:00Z"},
      {"5/20 1-3/2 * * *", kWed, "2024-01-11T01:05:00Z"},
      {"0 3 * * *", Timestamp::Date(2024, 1, 10, 12, 0, 0, 0, 7200), "2024-01-11T03:00:00+02:00"},
      {"0 3 * * *", Timestamp::Date(2024, 1, 10, 2, 30, 0, 0, -3600), "2024-01-10T03:00:00-01:00"},
      // Descriptors.
      {"@daily", kWed, "2024-01-11T00:00:00Z"},
      {"@midnight", kWed, "2024-01-11T00:00:00Z"},
      {"@hourly", kWed, "2024-01-10T13:00:00Z"},
      {"@weekly", kWed, "2024-01-14T00:00:00Z"},
      {"@monthly", kWed, "2024-02-01T00:00:00Z"},
      {"@yearly", kWed, "2025-01-01T00:00:00Z"},
      {"@annually", kWed, "2025-01-01T00:00:00Z"},
      {"@every 1h30m", Timestamp::Date(2024, 1, 10, 12, 0, 0, 500'000'000), "2024-01-10T13:30:00Z"},
      {"@every 500ms", kWed, "2024-01-10T12:00:01Z"},
      {"@every 1.5s", kWed, "2024-01-10T12:00:01Z"},
      {"@every 1m1\u00b5s", kWed, "2024-01-10T12:01:00Z"},
  };
  // The schedule is printed on failure to identify the row, and the remaining rows still run.
  for (const auto& c : cases) EXPECT_EQ(NextText(c.spec, c.from), c.want) << c.spec;
}

// The expected messages show which step refuses the text. For "#1" the weekday is empty once the
// suffix is cut off, so the rebuilt text has four fields and that count is reported. With six
// fields the '#' is not looked at, and the plain parser reports the count. "-1" splits at the
// hyphen into an empty text and "1", hence the empty number in its message.
TEST(CronNextTest, Errors) {
  const struct {
    const char* spec;
    const char* want;
  } cases[] = {
      {"0 3 * * 2#6", "Nth DOW value (6) is out of range (1 - 5)"},
      {"0 3 * * 2#0", "Nth DOW value (0) is out of range (1 - 5)"},
      {"0 3 * * 2#-1", "Nth DOW value (-1) is out of range (1 - 5)"},
      {"0 3 * * 2#x", "Failed to parse int from x: 0 3 * * 2#x"},
      {"0 3 * * 2#", "Failed to parse int from : 0 3 * * 2#"},
      {"0 3 * * 2#99999999999999999999",
       "Failed to parse int from 99999999999999999999: "
       "0 3 * * 2#99999999999999999999"},
      {"0 3 * * 2#1#2", "Too many # in dow field: 0 3 * * 2#1#2"},
      {"0 3 * * #1", "expected exactly 5 fields, found 4: 0 3 * * "},
      {"0 3 * * 9#1", "end of range (9) above maximum (7): 9"},
      {"0 3 * * 2#1 x", "expected exactly 5 fields, found 6: 0 3 * * 2#1 x"},
      {"", "empty spec string"},
      {"   ", "expected exactly 5 fields, found 0:    "},
      {"* * * *", "expected exactly 5 fields, found 4: * * * *"},
      {"60 * * * *", "end of range (60) above maximum (59): 60"},
      {"0 24 * * *", "end of range (24) above maximum (23): 24"},
      {"0 0 0 * *", "beginning of range (0) below minimum (1): 0"},
      {"0 0 * 13 *", "end of range (13) above maximum (12): 13"},
      {"5-1 * * * *", "beginning of range (5) beyond end of range (1): 5-1"},
      {"1-2-3 * * * *", "too many hyphens: 1-2-3"},
      {"*-2 * * * *", "too many hyphens: *-2"},
      {"*/2/3 * * * *", "too many slashes: */2/3"},
      {"*/0 * * * *", "step of range should be a positive number: */0"},
      {"jan * * * *", "failed to parse int from jan: jan"},
      {"1,,2 * * * *", "failed to parse int from : "},
      {"-1 * * * *", "failed to parse int from : -1"},
      {"99999999999 * * * *", "failed to parse int from 99999999999: 99999999999"},
      {"@fortnightly", "unrecognized descriptor: @fortnightly"},
      {"@Daily", "unrecognized descriptor: @Daily"},
      {"@every", "unrecognized descriptor: @every"},
      {"@every 3d",
       "failed to parse duration @every 3d: time: unknown unit \"d\" in duration "
       "\"3d\""},
      {"@every  1h", "failed to parse duration @every  1h: time: invalid duration \" 1h\""},
      // The span is the time flag's: the micro sign, not the Greek letter mu.
      {"@every 1\u03bcs",
       "failed to parse duration @every 1\u03bcs: time: unknown unit \"\u03bcs\" in duration "
       "\"1\u03bcs\""},
  };
  for (const auto& c : cases) {
    Result<Timestamp> got = CronNext(c.spec, kWed);
    // Stops the whole test at the first text that is wrongly accepted, because the next line reads
    // the error, which exists only on failure.
    ASSERT_FALSE(got) << c.spec;
    // Only as many characters as the expected text has are compared, so a message that goes on
    // after it also passes.
    EXPECT_EQ(got.error().Text().substr(0, std::string_view(c.want).size()), c.want) << c.spec;
  }
}

// Whatever the text, the answer is an error, the zero time or a later time,
// and it comes back.
TEST(CronNextTest, ArbitraryTextsNeverFailBadly) {
  // The characters are those the syntax uses, plus letters from names and descriptors, so random
  // texts get past the first check more often than arbitrary bytes would.
  const std::string alphabet = "0123456789*/-,#@? \tjanMONfriyearlyevery";
  // A fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    std::string spec;
    const int len = static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) spec += alphabet[rng() % alphabet.size()];
    if (i % 3 == 0) spec = "0 0 " + spec;  // more texts that reach the later fields
    Result<Timestamp> got = CronNext(spec, kWed);
    // Errors and the zero time are accepted as they are; a real time must be strictly later than
    // the start. A search that did not end would show as a hanging test.
    if (got && !got->IsZero()) {
      EXPECT_TRUE(got->After(kWed)) << spec;
    }
  }
}

}  // namespace
}  // namespace calmora::util
