/*
 * Exercises timestamps, spans and calendar helpers from the outside, through text, Unix seconds
 * and expected error messages. Most tests run a table of cases through one loop: a value is parsed
 * or built, its fields are compared, and it is formatted back, so that parser and formatter check
 * each other. A separate test builds the expected text with the C library's calendar instead,
 * which catches mistakes that parsing and formatting could share. The error texts are compared in
 * full, so rewording a message means changing its row here too. The tests share no state and can
 * run in any order.
 */
#include "base/timestamp.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <chrono>
#include <ctime>
#include <optional>
#include <random>

#include "base/json/writer.h"

namespace calmora {
namespace {

using std::chrono::seconds;

// Ties the stored default to the calendar arithmetic: the fresh value must equal the one Date
// computes for year 1. Zero Unix seconds is 1970, an ordinary instant, so a zero count must not be
// taken for "unset".
TEST(Timestamp, DefaultIsYearOne) {
  Timestamp t;
  EXPECT_TRUE(t.IsZero());
  EXPECT_EQ(t.FormatRFC3339(), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(t.Equal(Timestamp::Date(1, 1, 1)));
  EXPECT_FALSE(Timestamp::FromUnix(0).IsZero());
  // The unset instant seen from another zone is still unset.
  EXPECT_TRUE(t.In(3600).IsZero());
}

TEST(Timestamp, ParseAndFormatKeepOffsetAndFraction) {
  struct Case {
    const char* in;
    const char* out;  // formatted back
    // Whole seconds rounded towards the past, with nanos counting forward from there. Half a
    // second before 1970 is therefore -1 and 500000000, not 0 and a negative fraction.
    std::int64_t unix;
    int nanos;
    // Seconds east of UTC: "-04:30" gives -(4 * 3600 + 30 * 60) = -16200. The local time 11:58:19
    // plus those four and a half hours is 16:28:19 UTC, so the row has the same Unix seconds as
    // the "Z" rows.
    int offset;
  } cases[] = {
      {"2021-08-05T16:28:19.718Z", "2021-08-05T16:28:19.718Z", 1628180899, 718000000, 0},
      {"2021-08-05T16:28:19Z", "2021-08-05T16:28:19Z", 1628180899, 0, 0},
      {"2021-08-05T16:28:19.000Z", "2021-08-05T16:28:19Z", 1628180899, 0, 0},
      {"2021-08-05T16:28:19.100000000Z", "2021-08-05T16:28:19.1Z", 1628180899, 100000000, 0},
      {"2021-08-05T16:28:19.000000001Z", "2021-08-05T16:28:19.000000001Z", 1628180899, 1, 0},
      // Digits past the ninth are dropped, not rounded.
      {"2021-08-05T16:28:19.9999999999Z", "2021-08-05T16:28:19.999999999Z", 1628180899, 999999999,
       0},
      {"2021-08-05T18:28:19+02:00", "2021-08-05T18:28:19+02:00", 1628180899, 0, 7200},
      {"2021-08-05T11:58:19.5-04:30", "2021-08-05T11:58:19.5-04:30", 1628180899, 500000000, -16200},
      // +00:00 is UTC and prints as Z.
      {"2021-08-05T16:28:19+00:00", "2021-08-05T16:28:19Z", 1628180899, 0, 0},
      {"2021-08-05t16:28:19z", "2021-08-05T16:28:19Z", 1628180899, 0, 0},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z", 1709164800, 0, 0},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", -62167219200, 0, 0},
      {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z", 253402300799, 999999999,
       0},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.5Z", -1, 500000000, 0},
  };
  for (const auto& c : cases) {
    Result<Timestamp> t = Timestamp::ParseRFC3339(c.in);
    // An assertion rather than an expectation, because the lines below dereference the result. The
    // error text is evaluated only when the check fails, which is when there is an error to read.
    ASSERT_TRUE(t.has_value()) << c.in << ": " << t.error().Text();
    EXPECT_EQ(t->Unix(), c.unix) << c.in;
    EXPECT_EQ(t->Nanosecond(), c.nanos) << c.in;
    EXPECT_EQ(t->Offset(), c.offset) << c.in;
    EXPECT_EQ(t->FormatRFC3339(), c.out) << c.in;
  }
}

// Two kinds of refusal are told apart. Text that does not fit the layout is reported with the
// unread remainder and the layout element expected there, so "2021-8-05..." stops at
// "8-05T16:28:19Z" while looking for "01". Text of the right shape with an impossible value names
// the field that is out of range.
TEST(Timestamp, ParseRefusals) {
  struct Case {
    const char* in;
    // The whole message. These are raw strings, so in the last row the input ends in the single
    // byte 0xff while the expected text holds the four characters \xff: the message must escape
    // the byte.
    const char* want;
  } cases[] = {
      {"", R"(parsing time "" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "2006")"},
      {"2021-08-05",
       R"(parsing time "2021-08-05" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "T")"},
      {"2021-08-05 16:28:19Z",
       R"(parsing time "2021-08-05 16:28:19Z" as "2006-01-02T15:04:05Z07:00": cannot parse " 16:28:19Z" as "T")"},
      {"2021-08-05T16:28:19",
       R"(parsing time "2021-08-05T16:28:19" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {"2021-08-05T16:28:19.Z",
       R"(parsing time "2021-08-05T16:28:19.Z" as "2006-01-02T15:04:05Z07:00": cannot parse ".Z" as "Z07:00")"},
      {"2021-08-05T16:28:19+0200",
       R"(parsing time "2021-08-05T16:28:19+0200" as "2006-01-02T15:04:05Z07:00": cannot parse "+0200" as "Z07:00")"},
      {"21-08-05T16:28:19Z",
       R"(parsing time "21-08-05T16:28:19Z" as "2006-01-02T15:04:05Z07:00": cannot parse "21-08-05T16:28:19Z" as "2006")"},
      {"2021-8-05T16:28:19Z",
       R"(parsing time "2021-8-05T16:28:19Z" as "2006-01-02T15:04:05Z07:00": cannot parse "8-05T16:28:19Z" as "01")"},
      {"2021-08-05T16:28:19Zjunk",
       R"(parsing time "2021-08-05T16:28:19Zjunk": extra text: "junk")"},
      {"2021-13-05T16:28:19Z", R"(parsing time "2021-13-05T16:28:19Z": month out of range)"},
      {"2021-00-05T16:28:19Z", R"(parsing time "2021-00-05T16:28:19Z": month out of range)"},
      {"2023-02-29T16:28:19Z", R"(parsing time "2023-02-29T16:28:19Z": day out of range)"},
      {"2021-04-31T16:28:19Z", R"(parsing time "2021-04-31T16:28:19Z": day out of range)"},
      {"2021-08-05T24:00:00Z", R"(parsing time "2021-08-05T24:00:00Z": hour out of range)"},
      {"2021-08-05T16:60:00Z", R"(parsing time "2021-08-05T16:60:00Z": minute out of range)"},
      {"2021-08-05T16:28:60Z", R"(parsing time "2021-08-05T16:28:60Z": second out of range)"},
      {"2021-08-05T16:28:19+24:00",
       R"(parsing time "2021-08-05T16:28:19+24:00": time zone offset hour out of range)"},
      {"2021-08-05T16:28:19\xff",
       R"(parsing time "2021-08-05T16:28:19\xff" as "2006-01-02T15:04:05Z07:00": cannot parse "\xff" as "Z07:00")"},
  };
  for (const auto& c : cases) {
    Result<Timestamp> t = Timestamp::ParseRFC3339(c.in);
    ASSERT_FALSE(t.has_value()) << c.in;
    EXPECT_EQ(t.error().Text(), c.want) << c.in;
  }
}

// Checks both edges of the permitted years to the last second or nanosecond, as an error there
// would reject or let through a whole year.
TEST(Timestamp, MarshalRefusesYearsOutsideFourDigits) {
  struct Case {
    Timestamp t;
    bool ok;
  } cases[] = {
      {Timestamp::Date(0, 1, 1), true},
      {Timestamp::Date(9999, 12, 31, 23, 59, 59, 999999999), true},
      {Timestamp::Date(10000, 1, 1), false},
      {Timestamp::Date(-1, 12, 31, 23, 59, 59), false},
      // The year counts in the value's own zone: UTC 9999-12-31T23:00 seen
      // at +02:00 is already in 10000.
      {Timestamp::Date(9999, 12, 31, 23).In(7200), false},
      {Timestamp::FromUnix(std::numeric_limits<std::int64_t>::max()), false},
  };
  for (const auto& c : cases) {
    Result<std::string> s = c.t.MarshalRFC3339();
    EXPECT_EQ(s.has_value(), c.ok) << c.t.FormatRFC3339();
    if (!c.ok) {
      // The number in the message is the year from Civil(), in the value's own zone. The row moved
      // to +02:00 must report 10000, although its UTC year is 9999.
      EXPECT_EQ(s.error().Text(),
                "time: year outside of range [0,9999] (" + std::to_string(c.t.Civil().year) + ")");
    }
  }
}

TEST(Timestamp, DateCarriesAndAddSaturates) {
  // A month carried into the year gives the same time as the year and month
  // named directly, whatever the other parts (the two take different paths).
  for (const std::int64_t year : {1, 4, 99, 100, 399, 400, 1969, 1970, 2000, 2024, 9999}) {
    for (int month = 1; month <= 12; ++month) {
      // Days before the first and past the end of the month make the day carry cross month and
      // year ends in both directions.
      for (const int day : {-400, 0, 1, 28, 29, 31, 365}) {
        // Hour, minute, second, nanosecond and offset. The last row nears the limits of int: its
        // 1000000 hours alone are 3.6e9 seconds, more than a signed 32-bit sum can hold, so the
        // carrying has to be done in 64 bits.
        const int parts[][5] = {{0, 0, 0, 0, 0},
                                {23, 59, 59, 999999999, -50400},
                                {-5, 70, -1, -1, 50400},
                                {1000000, -1000000, 2000000000, 2000000000, 1}};
        for (const auto& p : parts) {
          const Timestamp direct = Timestamp::Date(year, month, day, p[0], p[1], p[2], p[3], p[4]);
          // January 2024 is asked for here as month 13 of 2023, and December 2024 as month 24 of
          // 2023.
          const Timestamp carried =
              Timestamp::Date(year - 1, month + 12, day, p[0], p[1], p[2], p[3], p[4]);
          ASSERT_TRUE(direct.Equal(carried)) << year << "-" << month << "-" << day;
          // Equal looks at the instant only; comparing the text as well covers the offset and the
          // calendar fields.
          ASSERT_EQ(direct.FormatRFC3339(), carried.FormatRFC3339());
        }
      }
    }
  }
  EXPECT_EQ(Timestamp::Date(2029, 13, 1).FormatRFC3339(), "2030-01-01T00:00:00Z");
  EXPECT_EQ(Timestamp::Date(2030, 1, 0).FormatRFC3339(), "2029-12-31T00:00:00Z");
  // One nanosecond less than midnight has to borrow through every field up to the year.
  EXPECT_EQ(Timestamp::Date(2030, 1, 1, 0, 0, 0, -1).FormatRFC3339(),
            "2029-12-31T23:59:59.999999999Z");
  const Timestamp t = Timestamp::Date(2030, 1, 1, 1, 0, 0, 0, 3600);
  EXPECT_EQ(t.FormatRFC3339(), "2030-01-01T01:00:00+01:00");
  EXPECT_EQ(t.UTC().FormatRFC3339(), "2030-01-01T00:00:00Z");
  // The shift applies to the instant and the zone stays: 01:00:00 less 1.5 seconds is 00:59:58.5,
  // still at +01:00.
  EXPECT_EQ(t.Add(std::chrono::milliseconds(-1500)).FormatRFC3339(), "2030-01-01T00:59:58.5+01:00");
  EXPECT_TRUE(t.Add(seconds(1)).After(t));
  EXPECT_TRUE(t.Add(seconds(-1)).Before(t));
  EXPECT_TRUE(t.Equal(t.UTC()));
  // The instants are equal, but the offsets are 3600 and 0, and operator== compares those too.
  EXPECT_FALSE(t == t.UTC());
  const Timestamp far = Timestamp::FromUnix(std::numeric_limits<std::int64_t>::max());
  // The seconds are already at their maximum, so adding about 292 years must leave them there
  // instead of wrapping to a negative count.
  EXPECT_EQ(far.Add(std::chrono::nanoseconds::max()).Unix(), far.Unix());
  // Calendar fields of the most extreme instants are computed without overflow.
  EXPECT_GT(far.Civil().year, 9999);
  EXPECT_LT(Timestamp::FromUnix(std::numeric_limits<std::int64_t>::min()).Civil().year, 0);
  const Timestamp ns_min = Timestamp::FromUnix(0, std::numeric_limits<std::int64_t>::min());
  // Carrying rounds down so that the nanoseconds end up non-negative: -9223372037 seconds plus
  // 145224192 nanoseconds is exactly -9223372036854775808 nanoseconds.
  EXPECT_EQ(ns_min.Unix(), -9223372037);
  EXPECT_EQ(ns_min.Nanosecond(), 145224192);
}

TEST(Timestamp, JSON) {
  Timestamp t = Timestamp::Date(2020, 5, 6, 7, 8, 9, 0, -3600);
  ASSERT_TRUE(t.ReadJSON(boost::json::value(nullptr)).has_value());
  EXPECT_EQ(t.FormatRFC3339(), "2020-05-06T07:08:09-01:00");  // null keeps the value

  // Reading a string replaces the offset along with the instant, so +05:30 takes the place of the
  // earlier -01:00.
  ASSERT_TRUE(t.ReadJSON(boost::json::value("2021-08-05T16:28:19.718+05:30")).has_value());
  std::string out;
  json::Writer w(out);
  t.WriteJSON(w);
  EXPECT_FALSE(w.error().has_value());
  EXPECT_EQ(out, R"("2021-08-05T16:28:19.718+05:30")");

  Status st = t.ReadJSON(boost::json::value(12));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "json: cannot unmarshal number into a point in time");

  out.clear();
  // WriteJSON returns nothing and reports failure through the writer, so a fresh writer ensures
  // that the error seen below comes from this call.
  json::Writer w2(out);
  Timestamp::Date(10000, 1, 1).WriteJSON(w2);
  ASSERT_TRUE(w2.error().has_value());
  EXPECT_EQ(w2.error()->Text(), "time: year outside of range [0,9999] (10000)");
}

// The C library's calendar as an independent oracle for the text of any
// instant whose year it can hold, in every zone and with every fraction form.
std::string Oracle(std::int64_t sec, int nsec, int offset) {
  // gmtime_r knows only UTC, so the offset is added first and the result reads as local time:
  // second 0 at offset 3600 comes out as 01:00.
  const std::time_t local = static_cast<std::time_t>(sec + offset);
  std::tm tm{};
  if (gmtime_r(&local, &tm) == nullptr) return "gmtime failed";
  std::string out;
  // Widened before 1900 is added, because tm_year is an int and the sum could overflow near its
  // upper end.
  const std::int64_t year = std::int64_t{tm.tm_year} + 1900;
  // The sign is written apart from the digits because a width of four would count it: -1 must give
  // "-0001", not "-001".
  out = year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
  if (nsec != 0) {
    // Padding to nine digits keeps the leading zeros, so 10 becomes "000000010" and then
    // ".00000001". The loop below always meets a nonzero digit, since zero was excluded above.
    std::string frac = fmt::format("{:09}", nsec);
    while (frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  if (offset == 0) return out + "Z";
  // Hours and minutes are taken from the magnitude, as dividing a negative offset would put a
  // minus sign in both. For -16200 this gives 16200 / 3600 = 4 and 270 % 60 = 30, hence "-04:30".
  const int abs = offset < 0 ? -offset : offset;
  return out + fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', abs / 3600, abs / 60 % 60);
}

TEST(Timestamp, TextAndJSONMatchTheCalendarEverywhere) {
  constexpr std::int64_t kYear0 = -62167219200;      // 0000-01-01T00:00:00Z
  constexpr std::int64_t kYear10000 = 253402300800;  // 10000-01-01T00:00:00Z
  std::vector<std::int64_t> secs = {kYear0,
                                    kYear0 + 1,
                                    kYear10000 - 1,
                                    kYear10000,
                                    -1,
                                    0,
                                    1,
                                    951782400,
                                    951868800,
                                    4107542400,
                                    -2208988800,
                                    -62135596800,
                                    kYear0 - 86400,
                                    -12219292800};
  // The fixed seed repeats the same draws from run to run, so a failure can be reproduced.
  std::mt19937_64 rng(20261215);
  // Reaches a little over 400 years past both ends, so refused years are drawn as well. The LL
  // suffix matters: 400 * 366 * 86400 is about 1.26e10 and would overflow an int.
  std::uniform_int_distribution<std::int64_t> any_sec(kYear0 - 400LL * 366 * 86400,
                                                      kYear10000 + 400LL * 366 * 86400);
  for (int i = 0; i < 3000; ++i) secs.push_back(any_sec(rng));
  const int nanos[] = {0, 1, 10, 999999999, 100000000, 120000000, 123456789, 500, 7000000};
  const int offsets[] = {0, 3600, -3600, 19800, -16200, 86340, -86340, 60, -60};
  std::size_t k = 0;
  for (std::int64_t sec : secs) {
    for (int off : offsets) {
      const int ns = nanos[k++ % std::size(nanos)];
      // The instant whose local time is sec, kept in zone `off`.
      const Timestamp t = Timestamp::FromUnix(sec - off, ns).In(off);
      const std::string want = Oracle(sec - off, ns, off);
      ASSERT_EQ(t.FormatRFC3339(), want) << sec << " " << ns << " " << off;

      std::string out;
      json::Writer w(out);
      t.WriteJSON(w);
      // Judged on sec, which is the local time, because the year limit applies in the value's own
      // zone. The first second of year 0 at +01:00 is writable even though its UTC instant falls
      // in year -1.
      const bool in_range = sec >= kYear0 && sec < kYear10000;
      ASSERT_EQ(!w.error(), in_range) << want;
      if (in_range) {
        ASSERT_EQ(out, "\"" + want + "\"");
        ASSERT_EQ(t.MarshalRFC3339().value(), want);
      } else {
        // The search starts at position 1 to step over a leading minus sign. Converting to a
        // number and back drops the padding, so "-0001" becomes "-1", as the message writes it.
        const std::string year = std::to_string(std::stoll(want.substr(0, want.find('-', 1))));
        // A refused value still puts null in the output, so the error on the writer is what tells
        // it from a written one.
        ASSERT_EQ(out, "null");
        ASSERT_EQ(w.error()->Text(), "time: year outside of range [0,9999] (" + year + ")");
        ASSERT_EQ(t.MarshalRFC3339().error().Text(), w.error()->Text());
      }
    }
  }
}

TEST(Timestamp, ExtremeInstantsAndOffsets) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    // The offset 360000 is 100 hours, or 4 days and 4 hours, which moves 1970-01-01T00:00 to
    // 1970-01-05T04:00. The smallest 32-bit offset has a magnitude of 2147483648, which does not
    // fit its own type, so it must be widened before negation; it is 596523 hours, 14 minutes and
    // 8 seconds, and the text leaves out the 8 seconds.
    Timestamp t;
    const char* want;
  } cases[] = {
      {Timestamp::FromUnix(kMax, 999999999), "292277026596-12-04T15:30:07.999999999Z"},
      {Timestamp::FromUnix(kMin), "-292277022657-01-27T08:29:52Z"},
      // Local time past either end saturates rather than wrapping round.
      {Timestamp::FromUnix(kMax).In(3600), "292277026596-12-04T15:30:07+01:00"},
      {Timestamp::FromUnix(kMin).In(-3600), "-292277022657-01-27T08:29:52-01:00"},
      {Timestamp::FromUnix(-62167219201), "-0001-12-31T23:59:59Z"},
      // Offsets no zone has are still written in full.
      {Timestamp::FromUnix(0).In(360000), "1970-01-05T04:00:00+100:00"},
      {Timestamp::FromUnix(0).In(std::numeric_limits<std::int32_t>::min()),
       "1901-12-13T20:45:52-596523:14"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t.FormatRFC3339(), c.want);
}

// Spans: each unit, fractions, the 64-bit ends, and every refusal with its
// message.
TEST(ParseSpan, ValuesLimitsAndRefusals) {
  struct Case {
    std::string text;
    // Empty when the text must be refused; this alone decides which branch of the loop runs, and
    // error is ignored for accepted rows.
    std::optional<std::int64_t> nanos;
    std::string error;  // when refused
  };
  // The negative end reaches one further than the positive: 9223372036854775808ns is accepted only
  // with a minus sign, so the magnitude cannot be gathered in a signed 64-bit number and negated
  // afterwards. In "1h-1m" the unit is reported as "h-", which shows that a sign is accepted only
  // at the front and otherwise counts as part of the unit.
  const Case cases[] = {
      {"0", 0, ""},
      {"-0", 0, ""},
      {"1h30m", 5'400'000'000'000, ""},
      {"-1.5h", -5'400'000'000'000, ""},
      {"+300ms", 300'000'000, ""},
      {"1\u00b5s", 1'000, ""},
      {"1us2ns", 1'002, ""},
      {".5s", 500'000'000, ""},
      {"1.s", 1'000'000'000, ""},
      {"1.5s", 1'500'000'000, ""},
      {"1.00000000000001h", 3'600'000'000'000, ""},  // below a nanosecond drops out
      {"9223372036854775807ns", INT64_MAX, ""},
      {"-9223372036854775808ns", INT64_MIN, ""},
      {"2562047h47m16.854775807s", INT64_MAX, ""},
      {"", std::nullopt, "time: invalid duration \"\""},
      {"-", std::nullopt, "time: invalid duration \"-\""},
      {"+", std::nullopt, "time: invalid duration \"+\""},
      {"1", std::nullopt, "time: missing unit in duration \"1\""},
      {"h", std::nullopt, "time: invalid duration \"h\""},
      {".h", std::nullopt, "time: invalid duration \".h\""},
      {".s", std::nullopt, "time: invalid duration \".s\""},
      {"3d", std::nullopt, "time: unknown unit \"d\" in duration \"3d\""},
      {"1hr", std::nullopt, "time: unknown unit \"hr\" in duration \"1hr\""},
      {"1h-1m", std::nullopt, "time: unknown unit \"h-\" in duration \"1h-1m\""},
      // U+03BC, the Greek letter, is not the micro sign U+00B5.
      {"1\u03bcs", std::nullopt, "time: unknown unit \"\u03bcs\" in duration \"1\u03bcs\""},
      {"9223372036854775808ns", std::nullopt, "time: invalid duration \"9223372036854775808ns\""},
      {"2562048h", std::nullopt, "time: invalid duration \"2562048h\""},
      {"99999999999999999999s", std::nullopt, "time: invalid duration \"99999999999999999999s\""},
      {"99999999999999999999999h", std::nullopt,
       "time: invalid duration \"99999999999999999999999h\""},
  };
  for (const Case& c : cases) {
    // Adds the span to any failure message below, since the checks themselves do not name the row.
    SCOPED_TRACE(c.text);
    const Result<std::chrono::nanoseconds> d = ParseSpan(c.text);
    if (c.nanos) {
      ASSERT_TRUE(d.has_value()) << d.error().Text();
      EXPECT_EQ(d->count(), *c.nanos);
    } else {
      ASSERT_FALSE(d.has_value());
      EXPECT_EQ(d.error().Text(), c.error);
    }
  }
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeap(2024));
  EXPECT_TRUE(IsLeap(2000));
  // Years before 1 count through 0 and on into negatives, and the rule of four must hold there
  // too.
  EXPECT_TRUE(IsLeap(-4));
  EXPECT_FALSE(IsLeap(1900));
  EXPECT_FALSE(IsLeap(2023));
  EXPECT_EQ(DaysIn(2, 2024), 29);
  // 1900 is divisible by 100 but not by 400, so February must follow IsLeap and not the plain rule
  // of four.
  EXPECT_EQ(DaysIn(2, 1900), 28);
  EXPECT_EQ(DaysIn(4, 2023), 30);
  EXPECT_EQ(DaysIn(12, 2023), 31);
}

}  // namespace
}  // namespace calmora
