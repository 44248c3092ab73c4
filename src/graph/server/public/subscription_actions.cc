/*
 * Checks a plan upgrade step by step and returns the first failure: account, target plan, previous
 * plan, then project.
 */
#include "graph/server/public/subscription_actions.h"

#include "util/validate.h"
#include "util/validation.h"

namespace calmora::graph::server::publicapi {

Status SubscriptionUpgradeInput::Validate() const {
  if (Status st =
          util::ValidateFields({util::Field("revopsAccountID", RevopsAccountID, {util::Required})});
      !st) {
    return st;
  }
  // The target is judged first, so trial to free is "not supported", while free to standard
  // reports the expected trial plan.
  if (Plan != subscriptionplan::CloudStandardV1) {
    return Fail(Errorf("Subscription plan upgrade (from {} to {}) is not supported",
                       PreviousPlan.String(), Plan.String()));
  }
  if (PreviousPlan != subscriptionplan::CloudTrialV1) {
    return Fail(Errorf("Expected CloudTrialV1, got ({})", PreviousPlan.String()));
  }
  return util::ValidateFields({util::Field("projectID", ProjectID, {util::IsSet})});
}

}  // namespace calmora::graph::server::publicapi
