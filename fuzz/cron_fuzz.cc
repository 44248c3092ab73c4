// The cron parsers: the five-field schedule with its descriptors, and the
// extended schedule with "n-th weekday of the month". A schedule that parses
// is also asked for its next time from an instant the input chooses, in a
// zone the input chooses, so the search itself runs on odd schedules.
//
// Input: eight bytes of instant (seconds), two bytes of zone offset
// (minutes), then the schedule text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/timestamp.h"
#include "util/cron.h"
#include "util/extendedcron.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  std::int64_t sec;
  std::memcpy(&sec, data, sizeof sec);
  std::int16_t offset_min;
  std::memcpy(&offset_min, data + 8, sizeof offset_min);
  const std::string_view spec(reinterpret_cast<const char*>(data) + 10, size - 10);

  // Keep the start within the years schedules are used for, and the offset
  // within a day, like any real zone.
  using calmora::Timestamp;
  const std::int64_t span = 400LL * 366 * 86400;
  const Timestamp start =
      Timestamp::FromUnix(sec % span).In(static_cast<int>(offset_min % (24 * 60)) * 60);

  if (auto schedule = calmora::util::ParseCron(spec)) (void)schedule->Next(start);
  (void)calmora::util::CronNext(spec, start);
  (void)calmora::ParseSpan(spec);
  return 0;
}
