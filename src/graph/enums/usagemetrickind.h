// The quantities that usage is metered in. It has no unspecified value: 0 is
// ClusterMilliUnits.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::usagemetrickind {

class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries =
      enums::Consecutive({"ClusterMilliUnits", "CustomerClusterMilliUnits", "ComputeMicroHour",
                          "StorageMegabyteHour", "StorageBytes"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }

  // A kind is its own metric.
  constexpr Enum Metric() const { return *this; }
};

inline constexpr Enum ClusterMilliUnits = Enum::Named("ClusterMilliUnits");
inline constexpr Enum CustomerClusterMilliUnits = Enum::Named("CustomerClusterMilliUnits");
// Compute usage, or an amount of credits offsetting it: one S1 cluster
// running one hour in a tier-1 region consumes one million.
inline constexpr Enum ComputeMicroHour = Enum::Named("ComputeMicroHour");
inline constexpr Enum StorageMegabyteHour = Enum::Named("StorageMegabyteHour");
inline constexpr Enum StorageBytes = Enum::Named("StorageBytes");

}  // namespace calmora::graph::usagemetrickind
