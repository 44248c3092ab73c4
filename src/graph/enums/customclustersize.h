// The sizes of cluster below one unit that a cluster can be created with.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::customclustersize {

// Names the sizes by their place in the table, S00 as 1 up to S as 4. The number is only that
// place: it is no amount of capacity and must not be used in arithmetic on cluster units. A
// default value is Unspecified.
class CustomClusterSize : public enums::IntEnum<CustomClusterSize> {
 public:
  static constexpr std::string_view kTypeName = "CustomClusterSize";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "S00", "S0", "S1", "S"});

  using IntEnum::IntEnum;
  bool IsACustomClusterSize() const { return IsA(); }
};

inline constexpr CustomClusterSize Unspecified = CustomClusterSize::Named("Unspecified");
inline constexpr CustomClusterSize S00 = CustomClusterSize::Named("S00");
inline constexpr CustomClusterSize S0 = CustomClusterSize::Named("S0");
inline constexpr CustomClusterSize S1 = CustomClusterSize::Named("S1");
inline constexpr CustomClusterSize S = CustomClusterSize::Named("S");

}  // namespace calmora::graph::customclustersize
