/*
 * Turns cron text into one bit mask per field, then finds the next run by testing candidate
 * minutes against those masks. ParseCron splits the text, reads each field as comma-separated
 * ranges and sets a bit for each value; a descriptor is first swapped for its five-field text,
 * except "@every", which stores a delay and leaves the masks empty. CronSchedule::Next uses the
 * delay if there is one, and otherwise goes from the largest unit to the smallest, skipping whole
 * months, days and hours that cannot match. Parsing stops at the first error.
 */
#include "util/cron.h"

#include <fmt/core.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.h"

namespace calmora::util {

namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

// Keeps empty pieces and returns at least one, so callers may index element 0: "1,,2" gives "1",
// "" and "2", and ParseNumber later refuses the empty one. The pieces are views into the text of s
// and must not outlive it.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  while (true) {
    std::size_t p = s.find(sep);
    out.push_back(s.substr(0, p));
    if (p == std::string_view::npos) return out;
    s.remove_prefix(p + 1);
  }
}

struct Bounds {
  int min;
  int max;
  const std::array<std::string_view, 12>* names;  // names[i] is min + i, or nullptr
};

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
// Seven entries are given; the other five stay empty, and ParseValue skips them so that an empty
// text is not taken for a day.
constexpr std::array<std::string_view, 12> kDayNames = {"sun", "mon", "tue", "wed",
                                                        "thu", "fri", "sat"};

constexpr Bounds kMinutes{0, 59, nullptr};
constexpr Bounds kHours{0, 23, nullptr};
constexpr Bounds kDaysOfMonth{1, 31, nullptr};
constexpr Bounds kMonths{1, 12, &kMonthNames};
constexpr Bounds kDaysOfWeek{0, 7, &kDayNames};  // 7 is Sunday again

// A plain non-negative decimal number, refused beyond a few digits so it
// cannot overflow.
Result<int> ParseNumber(std::string_view s, std::string_view expr) {
  if (s.empty() || s.size() > 9) return Fail(Errorf("failed to parse int from {}: {}", s, expr));
  int v = 0;
  for (char c : s) {
    if (!IsDigitASCII(c)) return Fail(Errorf("failed to parse int from {}: {}", s, expr));
    v = v * 10 + (c - '0');
  }
  return v;
}

// A name counts from the field's minimum: "Jul" has index 6, so it gives 1 + 6 = 7. Other text
// falls through to the number reader, and ParseRange does the range check.
Result<int> ParseValue(std::string_view s, const Bounds& b, std::string_view expr) {
  if (b.names != nullptr) {
    for (std::size_t i = 0; i < b.names->size(); ++i) {
      if (!(*b.names)[i].empty() && EqualFoldASCII(s, (*b.names)[i])) {
        return b.min + static_cast<int>(i);
      }
    }
  }
  return ParseNumber(s, expr);
}

struct FieldBits {
  std::uint64_t bits = 0;
  bool star = false;
};

// One item of a comma-separated field: "*", "?", "a", "a-b", each with an
// optional "/step".
Status ParseRange(std::string_view expr, const Bounds& b, FieldBits& out) {
  const std::vector<std::string_view> range_and_step = Split(expr, '/');
  if (range_and_step.size() > 2) return Fail(Errorf("too many slashes: {}", expr));
  const std::vector<std::string_view> low_high = Split(range_and_step[0], '-');
  if (low_high.size() > 2) return Fail(Errorf("too many hyphens: {}", expr));

  int start = 0;
  int end = 0;
  bool star = false;
  if (low_high[0] == "*" || low_high[0] == "?") {
    if (low_high.size() > 1) return Fail(Errorf("too many hyphens: {}", expr));
    start = b.min;
    end = b.max;
    star = true;
  } else {
    Result<int> low = ParseValue(low_high[0], b, expr);
    if (!low) return Fail(low.error());
    start = *low;
    end = start;
    if (low_high.size() == 2) {
      Result<int> high = ParseValue(low_high[1], b, expr);
      if (!high) return Fail(high.error());
      end = *high;
    }
  }

  int step = 1;
  if (range_and_step.size() == 2) {
    Result<int> s = ParseNumber(range_and_step[1], expr);
    if (!s) return Fail(s.error());
    step = *s;
    if (step <= 0) return Fail(Errorf("step of range should be a positive number: {}", expr));
    // "a/n" runs from a to the end of the field.
    if (low_high.size() == 1 && !star) end = b.max;
    if (step > 1) star = false;
  }

  // Together the three checks give min <= start <= end <= max, which also keeps the shift below
  // within 64 bits.
  if (start < b.min) {
    return Fail(Errorf("beginning of range ({}) below minimum ({}): {}", start, b.min, expr));
  }
  if (end > b.max) {
    return Fail(Errorf("end of range ({}) above maximum ({}): {}", end, b.max, expr));
  }
  if (start > end) {
    return Fail(Errorf("beginning of range ({}) beyond end of range ({}): {}", start, end, expr));
  }
  // "5/20" among the minutes runs from 5 to 59 and sets bits 5, 25 and 45.
  for (int v = start; v <= end; v += step) out.bits |= std::uint64_t{1} << v;
  out.star = out.star || star;
  return Ok();
}

Result<FieldBits> ParseField(std::string_view field, const Bounds& b) {
  FieldBits out;
  for (std::string_view item : Split(field, ',')) {
    Status s = ParseRange(item, b, out);
    if (!s) return Fail(s.error());
  }
  return out;
}

bool Has(std::uint64_t bits, int v) { return (bits >> v) & 1; }

// Day of the week (Sunday 0) of a time, in its own zone.
int Weekday(const Timestamp& t) {
  const __int128 local = static_cast<__int128>(t.Unix()) + t.Offset();
  __int128 days = local / 86400;
  // Division truncates towards zero, so times before 1970 must be rounded down: local = -1 gives
  // day 0, corrected to -1, and (-1 + 4) % 7 = 3, a Wednesday.
  if (local % 86400 < 0) --days;
  int wd = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  return wd < 0 ? wd + 7 : wd;
}

std::string_view Descriptor(std::string_view name) {
  if (name == "@yearly" || name == "@annually") return "0 0 1 1 *";
  if (name == "@monthly") return "0 0 1 * *";
  if (name == "@weekly") return "0 0 * * 0";
  if (name == "@daily" || name == "@midnight") return "0 0 * * *";
  if (name == "@hourly") return "0 * * * *";
  return {};
}

}  // namespace

std::vector<std::string_view> SplitFields(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = s.find_first_not_of(kSpace);
  while (i != std::string_view::npos) {
    std::size_t end = s.find_first_of(kSpace, i);
    out.push_back(s.substr(i, end == std::string_view::npos ? end : end - i));
    i = end == std::string_view::npos ? end : s.find_first_not_of(kSpace, end);
  }
  return out;
}

Result<CronSchedule> ParseCron(std::string_view spec) {
  if (spec.empty()) return Fail("empty spec string");
  CronSchedule sched;

  if (spec.front() == '@') {
    constexpr std::string_view kEvery = "@every ";
    if (spec.starts_with(kEvery)) {
      const std::string_view span_text = spec.substr(kEvery.size());
      Result<std::chrono::nanoseconds> span = ParseSpan(span_text);
      if (!span) {
        return Fail(Errorf("failed to parse duration {}: {}", spec, span.error().Text()));
      }
      // Runs are whole seconds apart, at least one.
      using std::chrono::seconds;
      // The cast drops the fraction: 1.5s becomes 1s, while 500ms becomes 0 and is raised to 1s.
      // With a zero delay, Next could return a time that is not after t.
      auto delay = std::chrono::duration_cast<seconds>(*span);
      if (delay < seconds(1)) delay = seconds(1);
      sched.every_ = delay;
      return sched;
    }
    const std::string_view expanded = Descriptor(spec);
    if (expanded.empty()) return Fail(Errorf("unrecognized descriptor: {}", spec));
    // Recurses only once, since the expansions begin with a digit and not with '@'.
    return ParseCron(expanded);
  }

  const std::vector<std::string_view> fields = SplitFields(spec);
  if (fields.size() != 5) {
    return Fail(Errorf("expected exactly 5 fields, found {}: {}", fields.size(), spec));
  }
  const Bounds* bounds[] = {&kMinutes, &kHours, &kDaysOfMonth, &kMonths, &kDaysOfWeek};
  FieldBits parsed[5];
  for (int i = 0; i < 5; ++i) {
    Result<FieldBits> f = ParseField(fields[i], *bounds[i]);
    if (!f) return Fail(f.error());
    parsed[i] = *f;
  }
  sched.minute_ = parsed[0].bits;
  sched.hour_ = parsed[1].bits;
  sched.dom_ = parsed[2].bits;
  sched.dom_star_ = parsed[2].star;
  sched.month_ = parsed[3].bits;
  sched.dow_ = parsed[4].bits;
  sched.dow_star_ = parsed[4].star;
  // Weekday yields 0 to 6, so bit 7 would never match and is moved to bit 0: "5-7" sets bits 5, 6
  // and 7 and ends as 0, 5 and 6.
  if (Has(sched.dow_, 7)) sched.dow_ = (sched.dow_ & ~(std::uint64_t{1} << 7)) | 1;
  return sched;
}

Timestamp CronSchedule::Next(const Timestamp& t) const {
  if (every_) {
    // Taking off t's fraction of a second puts the run on a whole second: 12:00:00.5 with 1h30m
    // gives 13:30:00. The delay is at least 1s and the fraction is less, so the result stays after
    // t.
    return t.Add(*every_ - std::chrono::nanoseconds(t.Nanosecond()));
  }

  const int off = t.Offset();
  const CivilTime start = t.Civil();
  constexpr std::int64_t kMaxYear = std::numeric_limits<std::int64_t>::max() - 5;
  const std::int64_t year_limit = start.year > kMaxYear ? start.year : start.year + 5;

  // The first whole minute after t.
  Timestamp cand =
      Timestamp::Date(start.year, start.month, start.day, start.hour, start.minute + 1, 0, 0, off);
  // Every step moves forward; at the end of the representable range a step
  // cannot, and the search is over.
  Timestamp last = t;
  while (true) {
    if (!cand.After(last)) return Timestamp();
    last = cand;
    const CivilTime c = cand.Civil();
    if (c.year > year_limit) return Timestamp();
    // The smaller units restart at their lowest values, so no match early in the next month is
    // skipped. Date carries month 13 into January of the next year.
    if (!Has(month_, c.month)) {
      cand = Timestamp::Date(c.year, c.month + 1, 1, 0, 0, 0, 0, off);
      continue;
    }
    const bool dom_match = Has(dom_, c.day);
    const bool dow_match = Has(dow_, Weekday(cand));
    const bool day_match = dom_star_ || dow_star_ ? dom_match && dow_match : dom_match || dow_match;
    if (!day_match) {
      cand = Timestamp::Date(c.year, c.month, c.day + 1, 0, 0, 0, 0, off);
      continue;
    }
    if (!Has(hour_, c.hour)) {
      cand = Timestamp::Date(c.year, c.month, c.day, c.hour + 1, 0, 0, 0, off);
      continue;
    }
    if (!Has(minute_, c.minute)) {
      cand = Timestamp::Date(c.year, c.month, c.day, c.hour, c.minute + 1, 0, 0, off);
      continue;
    }
    return cand;
  }
}

}  // namespace calmora::util
