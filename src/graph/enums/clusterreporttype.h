// Who a cluster report is made for.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::clusterreporttype {

class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "Customer", "Admin"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified{0};
inline constexpr Enum Customer{1};
inline constexpr Enum Admin{2};

}  // namespace calmora::graph::clusterreporttype
