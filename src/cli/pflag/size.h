// The flag value for a cluster size in units: 0.25, 0.5, 1, or a whole
// number of units from 2 on. The three small sizes map to their fixed node
// layouts; whole units from 2 on are sized by the unit count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cmdline/value.h"
#include "graph/enums/customclustersize.h"

namespace calmora::cli::pflag {

// Reads a number the way the size flag's users know from other tools of
// this kind: decimal with an optional exponent ("1.5", ".5", "1e3"),
// hexadecimal with a binary exponent ("0x1p1", "0x1.8p-2"), or one of "inf",
// "infinity" and "nan" in any letter case; each with an optional sign. The
// result is correctly rounded to single precision. A refusal reads
// `strconv.ParseFloat: parsing "<text>": invalid syntax`, or
// `... value out of range` for a number beyond single precision; a number
// too small for it reads as zero (or the nearest subnormal).
Result<float> ParseFloat32(std::string_view text);

class Size : public cmdline::Value {
 public:
  // Refuses anything but the sizes above, leaving the earlier value in
  // place. Sizes are compared in thousandths of a unit after rounding the
  // text to single precision, so "2.3" is 2299 thousandths and refused.
  // A size that no thousandths count can hold (infinite, NaN, or beyond
  // 64 bits) is refused with the same invalid-size message; its size text
  // is then the number itself, written by the same two-or-one-decimals rule
  // ("inf", "-inf", "nan").
  Status Set(std::string_view text) override;
  // The whole units, so "0" for 0.25 and 0.5.
  std::string String() const override { return std::to_string(units_); }
  std::string Type() const override { return "SIZE"; }

  std::int64_t Units() const { return units_; }
  graph::customclustersize::CustomClusterSize CustomClusterSize() const { return size_; }

 private:
  std::int64_t units_ = 0;
  graph::customclustersize::CustomClusterSize size_;
};

}  // namespace calmora::cli::pflag
