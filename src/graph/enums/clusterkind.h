// The generation of a cluster. It has no unspecified value: 0 is V1.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::clusterkind {

class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries = enums::Consecutive({"V1", "V2"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum V1 = Enum::Named("V1");
inline constexpr Enum V2 = Enum::Named("V2");

}  // namespace calmora::graph::clusterkind
