#include "base/timestamp.h"

#include <fmt/core.h>

#include <boost/json/value.hpp>
#include <limits>

#include "base/ascii.h"
#include "base/json/reader.h"
#include "base/json/writer.h"
#include "base/quote.h"

namespace calmora {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r != 0 && ((r < 0) != (b < 0)) ? r + b : r;
}

// Days since 1970-01-01 of a proleptic Gregorian date; month in 1..12.
// The arithmetic is done in 128 bits so that no year can overflow it.
template <typename I>
I DaysFromCivil(I y, int m, int d) {
  y -= m <= 2;
  const I era = (y >= 0 ? y : y - 399) / 400;
  const I yoe = y - era * 400;
  const I doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const I doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Seconds since the epoch of a civil time whose month is in 1..12, reckoned
// in I (wide enough that nothing overflows for the year given).
template <typename I>
I SecondsOf(I year, int month, int day, int hour, int minute, int second, int nanosecond,
            int offset_seconds) {
  const I days = DaysFromCivil<I>(year, month, 1) + (day - 1);
  return days * kSecondsPerDay + static_cast<I>(hour) * 3600 + static_cast<I>(minute) * 60 +
         second - offset_seconds + FloorDiv(nanosecond, kNanosPerSecond);
}

// Every day count a Timestamp can reach (|z| < 2^47) keeps each step below
// 2^64, so 64-bit arithmetic gives the exact results.
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  const std::int64_t zz = z + 719468;
  const std::int64_t era = (zz >= 0 ? zz : zz - 146096) / 146097;
  const std::int64_t doe = zz - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

std::int64_t Clamp128(__int128 v) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (v > kMax) return kMax;
  if (v < kMin) return kMin;
  return static_cast<std::int64_t>(v);
}

// Writes v (not negative) in decimal, zero-padded to `width` digits, and
// returns the end. By hand rather than through a format string: long
// listings print millions.
char* PutDigits(char* out, std::uint64_t v, int width) {
  char buf[20];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) *out++ = '0';
  while (n > 0) *out++ = buf[--n];
  return out;
}

// Two digits of v in 0..99.
char* Put2(char* out, int v) {
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out + 2;
}

// Enough for a sign, the longest year (12 digits), the fields, nine fraction
// digits and the widest offset an int32 can hold.
constexpr std::size_t kMaxFormatted = 64;

// Writes the RFC 3339 text of the calendar fields c in the zone `offset`
// seconds east of UTC, and returns the end.
char* FormatCivil(char* out, const CivilTime& c, std::int64_t offset) {
  if (c.year < 0) {
    *out++ = '-';
    out = PutDigits(out, static_cast<std::uint64_t>(-c.year), 4);
  } else if (c.year <= 9999) {
    const int y = static_cast<int>(c.year);
    out = Put2(Put2(out, y / 100), y % 100);
  } else {
    out = PutDigits(out, static_cast<std::uint64_t>(c.year), 4);
  }
  *out++ = '-';
  out = Put2(out, c.month);
  *out++ = '-';
  out = Put2(out, c.day);
  *out++ = 'T';
  out = Put2(out, c.hour);
  *out++ = ':';
  out = Put2(out, c.minute);
  *out++ = ':';
  out = Put2(out, c.second);
  if (c.nanosecond != 0) {
    *out++ = '.';
    int v = c.nanosecond;
    for (int i = 8; i >= 0; --i) {
      out[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    int n = 9;
    while (out[n - 1] == '0') --n;
    out += n;
  }
  if (offset == 0) {
    *out++ = 'Z';
  } else {
    // 64 bits: the negation of the most negative int32 offset still fits.
    const std::int64_t abs = offset < 0 ? -offset : offset;
    *out++ = offset < 0 ? '-' : '+';
    out = PutDigits(out, static_cast<std::uint64_t>(abs / 3600), 2);
    *out++ = ':';
    out = Put2(out, static_cast<int>(abs / 60 % 60));
  }
  return out;
}

Error YearOutOfRange(std::int64_t year) {
  return Errorf("time: year outside of range [0,9999] ({})", year);
}

// Reads exactly `n` decimal digits at `pos`.
bool Digits(std::string_view s, std::size_t pos, int n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

struct SpanUnit {
  std::string_view name;
  std::uint64_t nanos;
};

// "\u00b5s" is the micro sign.
constexpr SpanUnit kSpanUnits[] = {
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
};

}  // namespace

bool IsLeap(std::int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

int DaysIn(int month, std::int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

Result<std::chrono::nanoseconds> ParseSpan(std::string_view text) {
  auto invalid = [&] { return Fail(Errorf("time: invalid duration {}", Quote(text))); };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return invalid();

  // Magnitudes are summed without sign up to 2^63, the size of the most
  // negative span.
  constexpr std::uint64_t kMagnitudeLimit = std::uint64_t{1} << 63;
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
    const SpanUnit* unit = nullptr;
    for (const SpanUnit& u : kSpanUnits) {
      if (u.name == unit_name) unit = &u;
    }
    if (unit == nullptr) {
      return Fail(Errorf("time: unknown unit {} in duration {}", Quote(unit_name), Quote(text)));
    }
    s.remove_prefix(unit_end);

    if (whole > kMagnitudeLimit / unit->nanos) return invalid();
    std::uint64_t v = whole * unit->nanos;
    if (frac > 0) {
      // frac / scale is below one, so this is below one unit (at most an
      // hour of nanoseconds) and the double is exact enough.
      v += static_cast<std::uint64_t>(static_cast<double>(frac) *
                                      (static_cast<double>(unit->nanos) / scale));
      if (v > kMagnitudeLimit) return invalid();
    }
    total += v;
    if (total > kMagnitudeLimit) return invalid();
  }
  // 0 - 2^63 wraps to the most negative span.
  if (negative) return std::chrono::nanoseconds(static_cast<std::int64_t>(0 - total));
  if (total > kMagnitudeLimit - 1) return invalid();
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

Timestamp Timestamp::FromUnix(std::int64_t sec, std::int64_t nsec) {
  Timestamp t;
  __int128 total = static_cast<__int128>(sec) + FloorDiv(nsec, kNanosPerSecond);
  std::int64_t ns = FloorMod(nsec, kNanosPerSecond);
  t.sec_ = Clamp128(total);
  t.nsec_ = static_cast<std::int32_t>(ns);
  t.offset_ = 0;
  return t;
}

Timestamp Timestamp::Date(std::int64_t year, int month, int day, int hour, int minute, int second,
                          int nanosecond, int offset_seconds) {
  Timestamp t;
  t.nsec_ = static_cast<std::int32_t>(FloorMod(nanosecond, kNanosPerSecond));
  t.offset_ = offset_seconds;
  if (year >= 0 && year <= 9999 && month >= 1 && month <= 12) {
    // Every parsed time: no month to carry, and with int arguments nothing
    // comes near 2^63, so 64-bit arithmetic gives the same exact result.
    t.sec_ =
        SecondsOf<std::int64_t>(year, month, day, hour, minute, second, nanosecond, offset_seconds);
    return t;
  }
  // Carry the month into the year first, so that the day count below always
  // sees a month in 1..12; the rest is plain addition.
  __int128 m0 = static_cast<__int128>(month) - 1;
  __int128 y = year + (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12);
  m0 -= (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12) * 12;
  t.sec_ = Clamp128(SecondsOf<__int128>(y, static_cast<int>(m0) + 1, day, hour, minute, second,
                                        nanosecond, offset_seconds));
  return t;
}

Timestamp Timestamp::Now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return FromUnix(0, ns);
}

CivilTime Timestamp::Civil() const {
  std::int64_t local;
  if (__builtin_add_overflow(sec_, static_cast<std::int64_t>(offset_), &local)) {
    local = offset_ > 0 ? std::numeric_limits<std::int64_t>::max()
                        : std::numeric_limits<std::int64_t>::min();
  }
  const std::int64_t days = FloorDiv(local, kSecondsPerDay);
  const std::int64_t rest = FloorMod(local, kSecondsPerDay);
  CivilTime c{};
  CivilFromDays(days, c.year, c.month, c.day);
  const int r = static_cast<int>(rest);
  c.hour = r / 3600;
  c.minute = r / 60 % 60;
  c.second = r % 60;
  c.nanosecond = nsec_;
  return c;
}

Timestamp Timestamp::In(int offset_seconds) const {
  Timestamp t = *this;
  t.offset_ = offset_seconds;
  return t;
}

Timestamp Timestamp::Add(std::chrono::nanoseconds d) const {
  const std::int64_t n = d.count();
  Timestamp t = FromUnix(0, 0);
  __int128 ns = static_cast<__int128>(nsec_) + n % kNanosPerSecond;
  __int128 s = static_cast<__int128>(sec_) + n / kNanosPerSecond;
  if (ns < 0) {
    ns += kNanosPerSecond;
    --s;
  } else if (ns >= kNanosPerSecond) {
    ns -= kNanosPerSecond;
    ++s;
  }
  t.sec_ = Clamp128(s);
  t.nsec_ = static_cast<std::int32_t>(ns);
  t.offset_ = offset_;
  return t;
}

bool Timestamp::IsZero() const { return sec_ == kZeroUnix && nsec_ == 0; }

std::string Timestamp::FormatRFC3339() const {
  char text[kMaxFormatted];
  return std::string(text, FormatCivil(text, Civil(), offset_));
}

Result<std::string> Timestamp::MarshalRFC3339() const {
  const CivilTime c = Civil();
  if (c.year < 0 || c.year > 9999) return Fail(YearOutOfRange(c.year));
  char text[kMaxFormatted];
  return std::string(text, FormatCivil(text, c, offset_));
}

Result<Timestamp> Timestamp::ParseRFC3339(std::string_view s) {
  // Each step names the element of the layout it expects, so that an error
  // says what was wanted where.
  std::size_t pos = 0;
  auto cannot = [&](std::string_view elem) {
    return Fail(Errorf("parsing time {} as {}: cannot parse {} as {}", Quote(s), Quote(kLayout),
                       Quote(s.substr(pos)), Quote(elem)));
  };
  auto out_of_range = [&](std::string_view what) {
    return Fail(Errorf("parsing time {}: {} out of range", Quote(s), what));
  };
  auto literal = [&](char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  };
  int year, month, day, hour, minute, second;
  if (!Digits(s, pos, 4, year)) return cannot("2006");
  pos += 4;
  if (!literal('-')) return cannot("-");
  if (!Digits(s, pos, 2, month)) return cannot("01");
  pos += 2;
  if (!literal('-')) return cannot("-");
  if (!Digits(s, pos, 2, day)) return cannot("02");
  pos += 2;
  if (!literal('T') && !literal('t')) return cannot("T");
  if (!Digits(s, pos, 2, hour)) return cannot("15");
  pos += 2;
  if (!literal(':')) return cannot(":");
  if (!Digits(s, pos, 2, minute)) return cannot("04");
  pos += 2;
  if (!literal(':')) return cannot(":");
  if (!Digits(s, pos, 2, second)) return cannot("05");
  pos += 2;
  int nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    std::size_t end = pos + 1;
    int scale = 100'000'000;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') {
      nanos += (s[end] - '0') * scale;
      scale /= 10;
      ++end;
    }
    if (end == pos + 1) return cannot("Z07:00");
    pos = end;
  }
  int offset = 0;
  if (literal('Z') || literal('z')) {
    offset = 0;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const bool neg = s[pos] == '-';
    int oh, om;
    if (!Digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, om)) {
      return cannot("Z07:00");
    }
    pos += 6;
    if (oh > 23) return out_of_range("time zone offset hour");
    if (om > 59) return out_of_range("time zone offset minute");
    offset = (oh * 3600 + om * 60) * (neg ? -1 : 1);
  } else {
    return cannot("Z07:00");
  }
  if (pos != s.size()) {
    return Fail(Errorf("parsing time {}: extra text: {}", Quote(s), Quote(s.substr(pos))));
  }
  if (month < 1 || month > 12) return out_of_range("month");
  if (day < 1 || day > DaysIn(month, year)) return out_of_range("day");
  if (hour > 23) return out_of_range("hour");
  if (minute > 59) return out_of_range("minute");
  if (second > 59) return out_of_range("second");
  return Date(year, month, day, hour, minute, second, nanos, offset);
}

void Timestamp::WriteJSON(json::Writer& w) const {
  // Every record of a listing holds several times: formatted on the stack
  // and written without a scan for escapes, as the text is digits and
  // punctuation only.
  const CivilTime c = Civil();
  if (c.year < 0 || c.year > 9999) {
    w.SetError(YearOutOfRange(c.year));
    w.Null();
    return;
  }
  char text[kMaxFormatted];
  w.PlainString(std::string_view(text, FormatCivil(text, c, offset_)));
}

Status Timestamp::ReadJSON(const boost::json::value& v) {
  if (v.is_null()) return Ok();
  const boost::json::string* s = v.if_string();
  if (s == nullptr) {
    return Fail(Errorf("json: cannot unmarshal {} into a point in time", json::KindName(v)));
  }
  return ReadJSONString(std::string_view(s->data(), s->size()));
}

Status Timestamp::ReadJSONString(std::string_view s) {
  Result<Timestamp> t = ParseRFC3339(s);
  if (!t) return Fail(t.error());
  *this = *t;
  return Ok();
}

}  // namespace calmora
