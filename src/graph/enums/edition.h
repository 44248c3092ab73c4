// The edition of a project.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::edition {

class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Developer", "Standard", "Premium", "Dedicated"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified{0};
inline constexpr Enum Developer{1};
inline constexpr Enum Standard{2};
inline constexpr Enum Premium{3};
inline constexpr Enum Dedicated{4};

}  // namespace calmora::graph::edition
