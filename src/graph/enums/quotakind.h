// The quantity that a subscription quota limits.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::quotakind {

class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Clusters", "ClusterUnits", "ClusterLifetimeHours"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified{0};
inline constexpr Enum Clusters{1};
inline constexpr Enum ClusterUnits{2};
inline constexpr Enum ClusterLifetimeHours{3};

}  // namespace calmora::graph::quotakind
