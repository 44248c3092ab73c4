// Timestamp: a point in time that keeps the UTC offset it arrived with, so a
// value read from the service prints back exactly as it came. Its text and
// JSON form is RFC 3339 with up to nine fraction digits, trailing zeros
// removed. The default value is 0001-01-01T00:00:00Z, the "unset" instant.
#pragma once

#include <boost/json/fwd.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace calmora {

namespace json {
class Writer;
}

// Calendar fields of a point in time, in its own offset.
struct CivilTime {
  std::int64_t year;
  int month;  // 1..12
  int day;    // 1..31
  int hour;
  int minute;
  int second;
  int nanosecond;
};

class Timestamp {
 public:
  // 0001-01-01T00:00:00Z.
  Timestamp() = default;

  // The instant `sec` seconds and `nsec` nanoseconds after 1970-01-01 UTC,
  // in UTC. `nsec` may lie outside [0, 1e9); it is carried into seconds.
  static Timestamp FromUnix(std::int64_t sec, std::int64_t nsec = 0);

  // The instant with these calendar fields in the zone `offset_seconds`
  // east of UTC, kept in that zone. Fields out of their usual range are
  // carried over (month 13 is January of the next year).
  static Timestamp Date(std::int64_t year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0, int nanosecond = 0, int offset_seconds = 0);

  // The current instant, in UTC.
  static Timestamp Now();

  // Reads RFC 3339 text: date, "T", time of day, an optional fraction of
  // the seconds, then "Z" or a numeric offset with a colon. The offset is
  // kept. Digits beyond the ninth fraction digit are dropped.
  static Result<Timestamp> ParseRFC3339(std::string_view text);

  std::int64_t Unix() const { return sec_; }
  int Nanosecond() const { return nsec_; }
  // Seconds east of UTC of the zone the value is kept in.
  int Offset() const { return offset_; }

  // The calendar fields in the value's own zone.
  CivilTime Civil() const;

  Timestamp UTC() const { return In(0); }
  // The same instant, kept in the zone `offset_seconds` east of UTC.
  Timestamp In(int offset_seconds) const;

  // Saturates at the ends of the representable range.
  Timestamp Add(std::chrono::nanoseconds d) const;

  // Whether this is the unset instant 0001-01-01T00:00:00Z (in any zone).
  bool IsZero() const;

  // Comparisons of the instants alone; the zone does not matter.
  bool Equal(const Timestamp& o) const { return sec_ == o.sec_ && nsec_ == o.nsec_; }
  bool Before(const Timestamp& o) const {
    return sec_ < o.sec_ || (sec_ == o.sec_ && nsec_ < o.nsec_);
  }
  bool After(const Timestamp& o) const { return o.Before(*this); }

  // Same instant and same zone.
  bool operator==(const Timestamp&) const = default;

  // RFC 3339 with trailing fraction zeros removed, for any year (years
  // outside 0..9999 are written with as many digits as they need, which is
  // no longer RFC 3339; use MarshalRFC3339 where that matters).
  std::string FormatRFC3339() const;

  // As FormatRFC3339, but refuses years outside 0..9999.
  Result<std::string> MarshalRFC3339() const;

  // JSON form: the RFC 3339 string. Reading null leaves the value unchanged.
  void WriteJSON(json::Writer& w) const;
  Status ReadJSON(const boost::json::value& v);
  // The value of a JSON string.
  Status ReadJSONString(std::string_view s);

 private:
  static constexpr std::int64_t kZeroUnix = -62135596800;  // 0001-01-01T00:00:00Z

  std::int64_t sec_ = kZeroUnix;  // seconds since 1970-01-01T00:00:00Z
  std::int32_t nsec_ = 0;         // [0, 1e9)
  std::int32_t offset_ = 0;       // seconds east of UTC
};

// The calendar: whether a proleptic Gregorian year is a leap year, and the
// number of days of a month (1..12) in a year.
bool IsLeap(std::int64_t year);
int DaysIn(int month, std::int64_t year);

// Reads a span of time such as "300ms", "-1.5h" or "2h45m": an optional
// sign, then one or more decimal numbers, each with an optional fraction and
// a unit among ns, us, µs (the micro sign U+00B5), ms, s, m and h; "0"
// alone needs no unit. Spans beyond the range of signed 64-bit nanoseconds
// (about 292 years) are refused. The one grammar of spans, for the time flag
// and for the cron parser's "@every".
Result<std::chrono::nanoseconds> ParseSpan(std::string_view text);

}  // namespace calmora
