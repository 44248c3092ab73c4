// Whether a region takes new clusters, and for whom.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::cellscalestate {

class CellScaleState : public enums::IntEnum<CellScaleState> {
 public:
  static constexpr std::string_view kTypeName = "CellScaleState";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Public", "Private", "Disabled"});

  using IntEnum::IntEnum;
  bool IsACellScaleState() const { return IsA(); }
};

inline constexpr CellScaleState Unspecified{0};
inline constexpr CellScaleState Public{1};
inline constexpr CellScaleState Private{2};
inline constexpr CellScaleState Disabled{3};

}  // namespace calmora::graph::cellscalestate
