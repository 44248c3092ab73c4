// Who a cluster report is made for.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::clusterreporttype {

// Names the audiences 0 to 2. The class is called Enum, as in several sibling namespaces, so
// messages and undefined values say only that: 3 prints as "Enum(3)".
class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "Customer", "Admin"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }
};

inline constexpr Enum Unspecified = Enum::Named("Unspecified");
inline constexpr Enum Customer = Enum::Named("Customer");
inline constexpr Enum Admin = Enum::Named("Admin");

}  // namespace calmora::graph::clusterreporttype
