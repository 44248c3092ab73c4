// The actions that access rules grant. Not a GraphQL type, so it has no
// GraphQL form.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::rbacaction {

class Action : public enums::IntEnum<Action> {
 public:
  static constexpr std::string_view kTypeName = "Action";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Create", "Read", "Update", "Delete"});
  static constexpr bool kGraphQL = false;

  using IntEnum::IntEnum;
  bool IsAAction() const { return IsA(); }
};

inline constexpr Action Unspecified{0};
inline constexpr Action Create{1};
inline constexpr Action Read{2};
inline constexpr Action Update{3};
inline constexpr Action Delete{4};

}  // namespace calmora::graph::rbacaction
