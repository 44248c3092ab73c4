// The edition of a project.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::edition {

// Names the editions 0 to 4. Comparison goes by these numbers, so Developer < Standard < Premium <
// Dedicated, with Unspecified below them all. Reordering the names would change each such
// comparison along with Int().
class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Developer", "Standard", "Premium", "Dedicated"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified = Enum::Named("Unspecified");
inline constexpr Enum Developer = Enum::Named("Developer");
inline constexpr Enum Standard = Enum::Named("Standard");
inline constexpr Enum Premium = Enum::Named("Premium");
inline constexpr Enum Dedicated = Enum::Named("Dedicated");

}  // namespace calmora::graph::edition
