// The kind of a notification sent to users.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::notificationtype {

class NotificationType : public enums::IntEnum<NotificationType> {
 public:
  static constexpr std::string_view kTypeName = "NotificationType";
  static constexpr auto kEntries = enums::Consecutive(
      {"Unspecified", "Maintenance", "Invitation", "Report", "TrialSubscription"});

  using IntEnum::IntEnum;
  bool IsANotificationType() const { return IsA(); }
};

inline constexpr NotificationType Unspecified{0};
inline constexpr NotificationType Maintenance{1};
inline constexpr NotificationType Invitation{2};
inline constexpr NotificationType Report{3};
inline constexpr NotificationType TrialSubscription{4};

}  // namespace calmora::graph::notificationtype
