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

inline constexpr Action Unspecified = Action::Named("Unspecified");
inline constexpr Action Create = Action::Named("Create");
inline constexpr Action Read = Action::Named("Read");
inline constexpr Action Update = Action::Named("Update");
inline constexpr Action Delete = Action::Named("Delete");

}  // namespace calmora::graph::rbacaction
