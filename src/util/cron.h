// A five-field crontab schedule: minute, hour, day of month, month and day
// of week, each a comma-separated list of values, ranges ("a-b") and steps
// ("*/n", "a-b/n", "a/n"), with "*" or "?" for every value, month names
// (jan..dec) and weekday names (sun..sat) in any letter case, and 7 as a
// second name for Sunday. Also the descriptors @yearly, @annually, @monthly,
// @weekly, @daily, @midnight, @hourly and "@every <span>", the span written
// as ParseSpan (base/timestamp.h) reads it, such as "1h30m".
//
// When both the day of month and the day of week are restricted, a day
// matching either is selected; when one of them is "*", the other decides.
// Times are computed in the zone of the starting time, a fixed offset, and
// a search ends after five years with the zero time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/timestamp.h"

namespace calmora::util {

// The fields of a schedule: the runs of anything but white space.
std::vector<std::string_view> SplitFields(std::string_view s);

class CronSchedule {
 public:
  // The first time strictly after t that the schedule selects, in t's
  // zone; the zero Timestamp when none comes within five years of t.
  Timestamp Next(const Timestamp& t) const;

 private:
  friend Result<CronSchedule> ParseCron(std::string_view spec);

  // One bit per allowed value.
  std::uint64_t minute_ = 0;
  std::uint64_t hour_ = 0;
  std::uint64_t dom_ = 0;    // 1..31
  std::uint64_t month_ = 0;  // 1..12
  std::uint64_t dow_ = 0;    // 0..6, Sunday is 0
  bool dom_star_ = false;
  bool dow_star_ = false;
  // Set for "@every": the fixed delay between runs, whole seconds.
  std::optional<std::chrono::nanoseconds> every_;
};

// Parses a five-field schedule or a descriptor.
Result<CronSchedule> ParseCron(std::string_view spec);

}  // namespace calmora::util
