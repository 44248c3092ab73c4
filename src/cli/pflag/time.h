// The flag value for a point in time: an absolute date and time, read in the
// process's local time zone (TZ) unless the text carries its own offset, or a
// span relative to now such as "+3h30m" or "-90m". The value is kept in UTC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/timestamp.h"
#include "cmdline/value.h"

namespace calmora::cli::pflag {

// The refusal of a text that is neither an absolute time nor a span: the
// accepted layouts written as 2006-01-02 15:04:05 at offset -07:00, one per
// line, with no newline after the last, since the text ends up inside a
// message.
inline constexpr std::string_view kTimeFormatsMessage =
    "Failed to set time: unknown time format.\n"
    "Valid formats are:\n"
    "2006-01-02T15:04:05-0700\n"
    "2006-01-02T15:04:05Z07:00\n"
    "2006-01-02T15:04:05\n"
    "2006-01-02";

// Reads the text as Time::Set does, with `now` as the base of relative
// spans, and returns the instant in UTC.
Result<Timestamp> ParseTimeAt(std::string_view text, const Timestamp& now);

class Time : public cmdline::Value {
 public:
  // The layouts, tried in order; the first that reads the whole text wins:
  //   2006-01-02T15:04:05-0700   offset without colon
  //   2006-01-02T15:04:05Z07:00  offset with colon, or Z for UTC
  //   2006-01-02T15:04:05        local time
  //   2006-01-02                 local midnight
  // The first three take a fraction of the seconds ("05.25"). The hour may
  // have one digit; a day beyond the month's length is refused. Failing
  // those, the text is read as a span from now. A refusal leaves the earlier
  // value in place.
  Status Set(std::string_view text) override;
  // Empty until set; else the instant in the local time zone, RFC 3339 with
  // whole seconds and a numeric offset, or Z where the zone is UTC.
  std::string String() const override;
  std::string Type() const override { return "TIME"; }

  // The instant, in UTC.
  const Timestamp& Instant() const { return time_; }
  bool IsSet() const { return is_set_; }

 private:
  Timestamp time_;
  bool is_set_ = false;
};

}  // namespace calmora::cli::pflag
