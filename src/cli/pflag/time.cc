/*
 * Turns flag text into an instant and back. ParseTimeAt tries four layouts through ParseLayout,
 * which takes the fields off a Reader one by one, and then falls back on a span added to `now`. A
 * text with an offset is converted by Timestamp::Date, one without by the C library's local zone,
 * which String uses for output too. Both local paths call tzset first, so they follow the current
 * TZ.
 */
#include "cli/pflag/time.h"

#include <fmt/core.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "base/ascii.h"
#include "base/quote.h"

namespace calmora::cli::pflag {

namespace {

// A left-to-right reader over the text of one layout.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool AtEnd() const { return i_ == s_.size(); }
  bool Peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool Literal(char c) {
    if (!Peek(c)) return false;
    ++i_;
    return true;
  }
  // Exactly n digits.
  std::optional<int> Fixed(int n) {
    // No method moves i_ past the end, so this unsigned subtraction cannot wrap.
    if (s_.size() - i_ < static_cast<std::size_t>(n)) return std::nullopt;
    int v = 0;
    for (int k = 0; k < n; ++k, ++i_) {
      if (!IsDigitASCII(s_[i_])) return std::nullopt;
      v = v * 10 + (s_[i_] - '0');
    }
    return v;
  }
  // One digit, or two when a second follows.
  std::optional<int> OneOrTwo() {
    if (i_ >= s_.size() || !IsDigitASCII(s_[i_])) return std::nullopt;
    int v = s_[i_++] - '0';
    // A third digit stays unread: "123:" gives 12, and the caller's check for the colon then fails
    // on the 3.
    if (i_ < s_.size() && IsDigitASCII(s_[i_])) v = v * 10 + (s_[i_++] - '0');
    return v;
  }
  // A point and at least one digit; digits after the ninth are dropped.
  std::optional<int> Fraction() {
    // A point without a digit after it is not consumed, so "05." is refused later, when the offset
    // or the end of the text is expected.
    if (!(Peek('.') && i_ + 1 < s_.size() && IsDigitASCII(s_[i_ + 1]))) return std::nullopt;
    ++i_;
    int nanos = 0;
    int scale = 100'000'000;
    for (; i_ < s_.size() && IsDigitASCII(s_[i_]); ++i_) {
      // ".25" gives 2 * 100000000 + 5 * 10000000 = 250000000. After nine digits the scale is 0, so
      // further digits are read but add nothing.
      nanos += (s_[i_] - '0') * scale;
      scale /= 10;
    }
    return nanos;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

// What must follow the seconds: an offset without colon, an offset with colon or Z, or nothing.
// kDateOnly has no time of day at all.
enum class Zone { kNumeric, kRFC3339, kLocal, kDateOnly };

// Seconds east of UTC from a sign, hours and minutes.
std::optional<int> Offset(Reader& r, bool colon) {
  int sign = 0;
  if (r.Literal('+')) {
    sign = 1;
  } else if (r.Literal('-')) {
    sign = -1;
  } else {
    return std::nullopt;
  }
  const std::optional<int> hh = r.Fixed(2);
  if (!hh || (colon && !r.Literal(':'))) return std::nullopt;
  const std::optional<int> mm = r.Fixed(2);
  if (!mm || *hh > 23 || *mm > 59) return std::nullopt;
  // The sign covers hours and minutes alike: "-0730" gives -(7 * 3600 + 30 * 60) = -27000.
  return sign * (*hh * 3600 + *mm * 60);
}

// The instant of a local wall-clock time in the zone TZ names now. A time
// that the zone skips or repeats (a daylight-saving change) gets the C
// library's choice.
std::optional<Timestamp> FromLocal(int year, int month, int day, int hour, int minute, int second,
                                   int nanos) {
  tzset();  // TZ may have changed since the last look
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving applies on that date; 0 would
  // read a summer time as standard time.
  tm.tm_isdst = -1;
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  // -1 is also the valid result for one second before the epoch, so errno, cleared before the
  // call, tells a failure apart.
  if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return Timestamp::FromUnix(static_cast<std::int64_t>(t), nanos);
}

std::optional<Timestamp> ParseLayout(std::string_view text, Zone zone) {
  Reader r(text);
  const std::optional<int> year = r.Fixed(4);
  if (!year || !r.Literal('-')) return std::nullopt;
  const std::optional<int> month = r.Fixed(2);
  if (!month || !r.Literal('-')) return std::nullopt;
  const std::optional<int> day = r.Fixed(2);
  // The month is checked before the day, so DaysIn is called only with 1 to 12.
  if (!day || *month < 1 || *month > 12 || *day < 1 || *day > DaysIn(*month, *year)) {
    return std::nullopt;
  }
  if (zone == Zone::kDateOnly) {
    if (!r.AtEnd()) return std::nullopt;
    return FromLocal(*year, *month, *day, 0, 0, 0, 0);
  }

  if (!r.Literal('T')) return std::nullopt;
  const std::optional<int> hour = r.OneOrTwo();
  if (!hour || !r.Literal(':')) return std::nullopt;
  const std::optional<int> minute = r.Fixed(2);
  if (!minute || !r.Literal(':')) return std::nullopt;
  const std::optional<int> second = r.Fixed(2);
  if (!second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const int nanos = r.Fraction().value_or(0);

  std::optional<int> offset;
  switch (zone) {
    case Zone::kNumeric:
      offset = Offset(r, /*colon=*/false);
      if (!offset) return std::nullopt;
      break;
    case Zone::kRFC3339:
      offset = r.Literal('Z') ? std::optional<int>(0) : Offset(r, /*colon=*/true);
      if (!offset) return std::nullopt;
      break;
    case Zone::kLocal:
    case Zone::kDateOnly:
      break;
  }
  if (!r.AtEnd()) return std::nullopt;
  // Only kLocal gets here without an offset: kDateOnly has returned above, and the other two
  // refuse a text that lacks one.
  if (!offset) return FromLocal(*year, *month, *day, *hour, *minute, *second, nanos);
  // The offset is taken off to reach UTC: 12:00:00+0200 becomes 10:00:00.
  return Timestamp::Date(*year, *month, *day, *hour, *minute, *second, nanos, *offset).UTC();
}

}  // namespace

Result<Timestamp> ParseTimeAt(std::string_view text, const Timestamp& now) {
  // The layouts end differently, so at most one of them can read a given text.
  for (Zone zone : {Zone::kNumeric, Zone::kRFC3339, Zone::kLocal, Zone::kDateOnly}) {
    if (std::optional<Timestamp> t = ParseLayout(text, zone)) return *t;
  }
  if (Result<std::chrono::nanoseconds> span = ParseSpan(text)) {
    return now.Add(*span).UTC();
  }
  return Fail(std::string(kTimeFormatsMessage));
}

Status Time::Set(std::string_view text) {
  Result<Timestamp> t = ParseTimeAt(text, Timestamp::Now());
  if (!t) return Fail(t.error());
  time_ = *t;
  is_set_ = true;
  return Ok();
}

std::string Time::String() const {
  if (!is_set_) return {};
  tzset();
  int offset = 0;
  std::tm tm{};
  const auto t = static_cast<std::time_t>(time_.Unix());
  // The offset is the one in force at the stored instant, not today's, so a winter time shown in
  // summer keeps its winter offset. If the lookup fails, the offset stays 0 and the time is
  // written in UTC.
  if (localtime_r(&t, &tm) != nullptr) offset = static_cast<int>(tm.tm_gmtoff);
  const CivilTime c = time_.In(offset).Civil();
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day,
                                c.hour, c.minute, c.second);
  if (offset == 0) {
    out += 'Z';
  } else {
    // The sign is written separately, so the division works on the magnitude: -27000 seconds give
    // 450 minutes, written "-07:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    out += fmt::format("{}{:02d}:{:02d}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

}  // namespace calmora::cli::pflag
