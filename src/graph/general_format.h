// The general text form of a point in time used by the book-keeping and job
// texts: "2021-08-05 16:28:19.718 +0000 UTC".
#pragma once

#include <string>

#include "base/timestamp.h"

namespace calmora::graph {

// Date, a blank, the time of day with the fraction of the second (trailing
// zeros removed, none when zero), a blank, the offset as +hhmm or -hhmm, a
// blank and the zone's abbreviation: "UTC" at offset zero, else the offset
// once more, the zone having no name of its own.
std::string FormatGeneralTime(const Timestamp& t);

}  // namespace calmora::graph
