// The subscription plans, each with a fixed identifier, and the names the
// plans have in the Salesforce API.
#pragma once

#include <optional>
#include <string_view>

#include "graph/enums/int_enum.h"
#include "util/objectid.h"

namespace calmora::graph::subscriptionplan {

class Enum : public enums::IntEnum<Enum> {
 public:
  static constexpr std::string_view kTypeName = "Enum";
  static constexpr auto kEntries = enums::Consecutive(
      {"Unspecified", "CloudFreeV1", "CloudTrialV1", "CloudPOCV1", "CloudStandardV1"});

  using IntEnum::IntEnum;
  bool IsAEnum() const { return IsA(); }

  // The plan's identifier: the name-based identifier, in the DNS namespace,
  // of the plan's name followed by ".plan.subscriptions.quendra". Undefined
  // values get one too, made from their fallback name.
  util::ObjectID ObjectID() const;
};

inline constexpr Enum Unspecified = Enum::Named("Unspecified");
inline constexpr Enum CloudFreeV1 = Enum::Named("CloudFreeV1");
inline constexpr Enum CloudTrialV1 = Enum::Named("CloudTrialV1");
inline constexpr Enum CloudPOCV1 = Enum::Named("CloudPOCV1");
inline constexpr Enum CloudStandardV1 = Enum::Named("CloudStandardV1");

// The plan's name in the Salesforce API; Unspecified and undefined values
// have none.
std::optional<std::string_view> SalesforceAPIName(Enum plan);

}  // namespace calmora::graph::subscriptionplan
