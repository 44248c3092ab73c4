// The quantity that a subscription quota limits.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::quotakind {

class Enum : public enums::IntEnum<Enum> {
 public:
  // Other enumerations also use this type name, so the name alone doesn't tell which one is meant.
  static constexpr std::string_view kTypeName = "Enum";
  // Numbered by position, Clusters is 1 and ClusterLifetimeHours 3; appending keeps the existing
  // numbers.
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Clusters", "ClusterUnits", "ClusterLifetimeHours"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified = Enum::Named("Unspecified");
inline constexpr Enum Clusters = Enum::Named("Clusters");
inline constexpr Enum ClusterUnits = Enum::Named("ClusterUnits");
inline constexpr Enum ClusterLifetimeHours = Enum::Named("ClusterLifetimeHours");

}  // namespace calmora::graph::quotakind
