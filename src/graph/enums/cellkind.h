// The generation of a region's deployment.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::cellkind {

// Numbers its names from 0 in the order of kEntries, so V1 is 1 and V2 is 2, whereas in
// clusterkind V1 is 0 and V2 is 1.
class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "V1", "V2"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified = Enum::Named("Unspecified");
inline constexpr Enum V1 = Enum::Named("V1");
inline constexpr Enum V2 = Enum::Named("V2");

}  // namespace calmora::graph::cellkind
