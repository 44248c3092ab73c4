// Whether a region takes new clusters, and for whom.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::cellscalestate {

// Takes its numbers from the order of the names: Unspecified is 0, Public 1, Private 2 and
// Disabled 3. A name put in the middle renumbers those after it, which changes Int() and
// comparisons, while the written forms carry names.
class CellScaleState : public enums::IntEnum<CellScaleState> {
 public:
  static constexpr std::string_view kTypeName = "CellScaleState";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Public", "Private", "Disabled"});

  using IntEnum::IntEnum;
  bool IsACellScaleState() const { return IsA(); }
};

inline constexpr CellScaleState Unspecified = CellScaleState::Named("Unspecified");
inline constexpr CellScaleState Public = CellScaleState::Named("Public");
inline constexpr CellScaleState Private = CellScaleState::Named("Private");
inline constexpr CellScaleState Disabled = CellScaleState::Named("Disabled");

}  // namespace calmora::graph::cellscalestate
