// CronNext: the next time of an extended cron schedule. Besides everything
// the five-field schedule of cron.h accepts, the day-of-week field may name
// the n-th such weekday of a month: "2#1" is the first Tuesday, "5#3" the
// third Friday (n from 1 to 5).
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/timestamp.h"

namespace calmora::util {

// The first time after t that spec selects, computed in t's zone. When no
// such time comes within about five years the result is the zero Timestamp
// (and no error).
Result<Timestamp> CronNext(std::string_view spec, const Timestamp& t);

}  // namespace calmora::util
