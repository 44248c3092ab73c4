// The kind of a notification sent to users.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::notificationtype {

class NotificationType : public enums::IntEnum<NotificationType> {
 public:
  static constexpr std::string_view kTypeName = "NotificationType";
  // Position gives the number: Unspecified is 0, Maintenance 1, TrialSubscription 4. A new kind
  // belongs at the end, since one placed earlier shifts the numbers of those after it.
  static constexpr auto kEntries = enums::Consecutive(
      {"Unspecified", "Maintenance", "Invitation", "Report", "TrialSubscription"});

  using IntEnum::IntEnum;
  bool IsANotificationType() const { return IsA(); }
};

// The constants name entries by their text, so reordering the table changes their numbers without
// any edit here.
inline constexpr NotificationType Unspecified = NotificationType::Named("Unspecified");
inline constexpr NotificationType Maintenance = NotificationType::Named("Maintenance");
inline constexpr NotificationType Invitation = NotificationType::Named("Invitation");
inline constexpr NotificationType Report = NotificationType::Named("Report");
inline constexpr NotificationType TrialSubscription = NotificationType::Named("TrialSubscription");

}  // namespace calmora::graph::notificationtype
