/*
 * Builds the text from the civil fields of the time, then appends its offset twice or, at zero,
 * once with "UTC".
 */
#include "graph/general_format.h"

#include <fmt/core.h>

#include <cstdlib>

namespace calmora::graph {

std::string FormatGeneralTime(const Timestamp& t) {
  const CivilTime c = t.Civil();
  // The sign is written apart so that four digits remain: year -5 gives "-0005".
  std::string out = c.year < 0 ? fmt::format("-{:04}", -c.year) : fmt::format("{:04}", c.year);
  out += fmt::format("-{:02}-{:02} {:02}:{:02}:{:02}", c.month, c.day, c.hour, c.minute, c.second);
  if (c.nanosecond != 0) {
    // Padding keeps leading zeros: 5000000 nanoseconds become "005000000", then "005". The nonzero
    // check guarantees that the trimming stops.
    std::string frac = fmt::format("{:09}", c.nanosecond);
    while (frac.back() == '0') frac.pop_back();
    out += '.';
    out += frac;
  }
  const int offset = t.Offset();
  // Taking the absolute value first keeps the sign out of both parts: -19800 seconds is 330
  // minutes, hence "-0530".
  const int minutes = std::abs(offset) / 60;
  const std::string zone =
      fmt::format("{}{:02}{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  out += ' ';
  out += zone;
  out += ' ';
  out += offset == 0 ? std::string("UTC") : zone;
  return out;
}

}  // namespace calmora::graph
