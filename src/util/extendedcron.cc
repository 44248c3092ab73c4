#include "util/extendedcron.h"

#include <fmt/core.h>

#include <limits>
#include <string>
#include <vector>

#include "util/cron.h"

namespace calmora::util {

namespace {

// A decimal integer with an optional sign that fits in an int.
std::optional<int> ParseInt(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > std::numeric_limits<int>::max()) return std::nullopt;
  }
  return static_cast<int>(negative ? -v : v);
}

Result<Timestamp> Next(std::string_view spec, const Timestamp& t) {
  Result<CronSchedule> sched = ParseCron(spec);
  if (!sched) return Fail(sched.error());
  return sched->Next(t);
}

}  // namespace

Result<Timestamp> CronNext(std::string_view spec, const Timestamp& t) {
  if (spec.empty() || spec.front() == '@') return Next(spec, t);

  std::vector<std::string_view> fields = SplitFields(spec);
  if (fields.size() != 5) return Next(spec, t);

  const std::string_view dow = fields[4];
  const std::size_t hash = dow.find('#');
  if (hash == std::string_view::npos) return Next(spec, t);
  if (dow.find('#', hash + 1) != std::string_view::npos) {
    return Fail(Errorf("Too many # in dow field: {}", spec));
  }

  const std::string_view nth_text = dow.substr(hash + 1);
  const std::optional<int> nth = ParseInt(nth_text);
  if (!nth) return Fail(Errorf("Failed to parse int from {}: {}", nth_text, spec));
  if (*nth < 1 || *nth > 5) {
    return Fail(Errorf("Nth DOW value ({}) is out of range ({} - {})", *nth, 1, 5));
  }

  fields[4] = dow.substr(0, hash);
  std::string plain;
  for (std::string_view f : fields) {
    if (!plain.empty()) plain += ' ';
    plain += f;
  }
  Result<CronSchedule> sched = ParseCron(plain);
  if (!sched) return Fail(sched.error());

  // The n-th weekday of a month falls on a day from 7n-6 to 7n.
  const int first_day = 7 * *nth - 6;
  const int last_day = 7 * *nth;
  const int off = t.Offset();
  const std::int64_t year = t.Civil().year;
  const std::int64_t year_limit =
      year > std::numeric_limits<std::int64_t>::max() - 5 ? year : year + 5;
  Timestamp from = t;
  while (from.Civil().year <= year_limit) {
    const Timestamp next = sched->Next(from);
    if (next.IsZero() || !next.After(from)) return Timestamp();
    const CivilTime c = next.Civil();
    if (c.day >= first_day && c.day <= last_day) return next;
    // Every later time of the same day, or of the days before the window,
    // is refused too: continue from the last minute before the next
    // candidate day.
    if (c.day < first_day) {
      from = Timestamp::Date(c.year, c.month, first_day - 1, 23, 59, 0, 0, off);
    } else {
      from = Timestamp::Date(c.year, c.month + 1, 0, 23, 59, 0, 0, off);
    }
  }
  return Timestamp();
}

}  // namespace calmora::util
