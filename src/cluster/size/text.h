// The size text that users type and see: a number of units such as 0.25, 0.5,
// 1.0 or 2.0, converted to and from thousandths of a unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace calmora::cluster::size {

// The size text of m thousandths: two decimals below half a unit, one
// decimal from there on (250 gives "0.25", 1000 gives "1.0", 1250 "1.2").
// The value is rounded to single precision first, as the service does.
std::string MilliUnitsToString(std::int64_t m);

// Reads a size in units as a decimal number rounded to single precision and
// returns it in thousandths, truncated toward zero ("2.3" gives 2299).
// Only plain decimal notation is a size: infinities, NaN and hexadecimal
// numbers are refused as "invalid syntax"; a number whose thousandths do
// not fit in 64 bits is refused as "value out of range". A number too small
// to be represented reads as zero.
Result<std::int64_t> MilliUnitsFromText(std::string_view text);

}  // namespace calmora::cluster::size
