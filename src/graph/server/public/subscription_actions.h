// Inputs of the subscription actions of the public API: upgrading a
// project's subscription plan.
#pragma once

#include <string>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "graph/enums/subscriptionplan.h"
#include "util/objectid.h"

namespace calmora::graph::server::publicapi {

struct SubscriptionUpgradeInput {
  util::ObjectID ProjectID;
  subscriptionplan::Enum PreviousPlan;
  subscriptionplan::Enum Plan;
  std::string RevopsAccountID;  // the account in the revenue-operations system

  // The only upgrade there is: from the trial plan to the standard plan,
  // for a given project and revenue-operations account.
  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("projectID", &SubscriptionUpgradeInput::ProjectID),
                      json::Member("previousPlan", &SubscriptionUpgradeInput::PreviousPlan),
                      json::Member("plan", &SubscriptionUpgradeInput::Plan),
                      json::Member("revopsAccountID", &SubscriptionUpgradeInput::RevopsAccountID));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::SubscriptionUpgradeInput)
