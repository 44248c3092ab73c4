// Who can see a region.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::cellvisibility {

// Shares the names Public and Private, and their numbers 1 and 2, with CellScaleState, yet stays a
// separate type. Comparing the two does not compile, since the operators take two values of one
// enumeration.
class CellVisibility : public enums::IntEnum<CellVisibility> {
 public:
  static constexpr std::string_view kTypeName = "CellVisibility";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "Public", "Private"});

  using IntEnum::IntEnum;
  bool IsACellVisibility() const { return IsA(); }
};

inline constexpr CellVisibility Unspecified = CellVisibility::Named("Unspecified");
inline constexpr CellVisibility Public = CellVisibility::Named("Public");
inline constexpr CellVisibility Private = CellVisibility::Named("Private");

}  // namespace calmora::graph::cellvisibility
