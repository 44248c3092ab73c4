/*
 * Derives a plan's fixed identifier from its name and looks up its Salesforce name in a small
 * table.
 */
#include "graph/enums/subscriptionplan.h"

#include <string>
#include <utility>

namespace calmora::graph::subscriptionplan {

util::ObjectID Enum::ObjectID() const {
  // The identifier is a hash of this text, so renaming a plan or changing the suffix gives it a
  // different identifier.
  return util::NewV5(util::NamespaceDNS, String() + ".plan.subscriptions.quendra");
}

std::optional<std::string_view> SalesforceAPIName(Enum plan) {
  static constexpr std::pair<Enum, std::string_view> kNames[] = {
      {CloudFreeV1, "Free"},
      {CloudTrialV1, "Trial"},
      {CloudPOCV1, "POC"},
      {CloudStandardV1, "Standard"},
  };
  for (const auto& [p, name] : kNames) {
    if (p == plan) return name;
  }
  return std::nullopt;
}

}  // namespace calmora::graph::subscriptionplan
