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

bool IsLeap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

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
    if (i_ < s_.size() && IsDigitASCII(s_[i_])) v = v * 10 + (s_[i_++] - '0');
    return v;
  }
  // A point and at least one digit; digits after the ninth are dropped.
  std::optional<int> Fraction() {
    if (!(Peek('.') && i_ + 1 < s_.size() && IsDigitASCII(s_[i_ + 1]))) return std::nullopt;
    ++i_;
    int nanos = 0;
    int scale = 100'000'000;
    for (; i_ < s_.size() && IsDigitASCII(s_[i_]); ++i_) {
      nanos += (s_[i_] - '0') * scale;
      scale /= 10;
    }
    return nanos;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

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
  tm.tm_isdst = -1;
  errno = 0;
  const std::time_t t = std::mktime(&tm);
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
  if (!offset) return FromLocal(*year, *month, *day, *hour, *minute, *second, nanos);
  return Timestamp::Date(*year, *month, *day, *hour, *minute, *second, nanos, *offset).UTC();
}

struct Unit {
  std::string_view name;
  std::uint64_t nanos;
};

// "\u00b5s" is the micro sign.
constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
};

constexpr std::uint64_t kMagnitudeLimit = std::uint64_t{1} << 63;

}  // namespace

Result<std::int64_t> ParseDurationNanos(std::string_view text) {
  auto invalid = [&] { return Fail(Errorf("time: invalid duration {}", Quote(text))); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return 0;
  if (s.empty()) return invalid();

  // Magnitudes are summed without sign up to 2^63, the size of the most
  // negative span.
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || IsDigitASCII(s[0]))) return invalid();

    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && IsDigitASCII(s[i]); ++i) {
      const std::uint64_t digit = static_cast<std::uint64_t>(s[i] - '0');
      if (whole > (kMagnitudeLimit - digit) / 10) return invalid();
      whole = whole * 10 + digit;
    }
    const bool has_whole = i > 0;

    // The fraction keeps what fits in 63 bits; later digits change nothing
    // a nanosecond can show.
    std::uint64_t frac = 0;
    double scale = 1;
    bool has_frac = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      bool overflow = false;
      for (; i < s.size() && IsDigitASCII(s[i]); ++i) {
        has_frac = true;
        if (overflow) continue;
        if (frac > (kMagnitudeLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const std::uint64_t y = frac * 10 + static_cast<std::uint64_t>(s[i] - '0');
        if (y > kMagnitudeLimit) {
          overflow = true;
          continue;
        }
        frac = y;
        scale *= 10;
      }
    }
    if (!has_whole && !has_frac) return invalid();

    std::size_t unit_end = i;
    while (unit_end < s.size() && s[unit_end] != '.' && !IsDigitASCII(s[unit_end])) ++unit_end;
    const std::string_view unit_name = s.substr(i, unit_end - i);
    if (unit_name.empty()) {
      return Fail(Errorf("time: missing unit in duration {}", Quote(text)));
    }
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits) {
      if (u.name == unit_name) unit = &u;
    }
    if (unit == nullptr) {
      return Fail(Errorf("time: unknown unit {} in duration {}", Quote(unit_name), Quote(text)));
    }
    s.remove_prefix(unit_end);

    if (whole > kMagnitudeLimit / unit->nanos) return invalid();
    std::uint64_t v = whole * unit->nanos;
    if (frac > 0) {
      // At most an hour's worth of nanoseconds, so the double is exact enough.
      v += static_cast<std::uint64_t>(static_cast<double>(frac) *
                                      (static_cast<double>(unit->nanos) / scale));
      if (v > kMagnitudeLimit) return invalid();
    }
    total += v;
    if (total > kMagnitudeLimit) return invalid();
  }
  if (negative) return static_cast<std::int64_t>(0 - total);  // wraps to -2^63 at the limit
  if (total > kMagnitudeLimit - 1) return invalid();
  return static_cast<std::int64_t>(total);
}

Result<Timestamp> ParseTimeAt(std::string_view text, const Timestamp& now) {
  for (Zone zone : {Zone::kNumeric, Zone::kRFC3339, Zone::kLocal, Zone::kDateOnly}) {
    if (std::optional<Timestamp> t = ParseLayout(text, zone)) return *t;
  }
  if (Result<std::int64_t> span = ParseDurationNanos(text)) {
    return now.Add(std::chrono::nanoseconds(*span)).UTC();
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
  if (localtime_r(&t, &tm) != nullptr) offset = static_cast<int>(tm.tm_gmtoff);
  const CivilTime c = time_.In(offset).Civil();
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", c.year, c.month, c.day,
                                c.hour, c.minute, c.second);
  if (offset == 0) {
    out += 'Z';
  } else {
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    out += fmt::format("{}{:02d}:{:02d}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

}  // namespace calmora::cli::pflag
