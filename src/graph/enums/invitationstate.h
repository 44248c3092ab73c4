// The state of an invitation into an organization. It has no unspecified value: 0 is Pending.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::invitationstate {

class InvitationState : public enums::IntEnum<InvitationState> {
 public:
  static constexpr std::string_view kTypeName = "InvitationState";
  static constexpr auto kEntries =
      enums::Consecutive({"Pending", "Accepted", "Refused", "Revoked"});

  using IntEnum::IntEnum;
  bool IsAInvitationState() const { return IsA(); }
};

inline constexpr InvitationState Pending = InvitationState::Named("Pending");
inline constexpr InvitationState Accepted = InvitationState::Named("Accepted");
inline constexpr InvitationState Refused = InvitationState::Named("Refused");
inline constexpr InvitationState Revoked = InvitationState::Named("Revoked");

}  // namespace calmora::graph::invitationstate
