#include "graph/server/public/organization_actions.h"

#include "util/validation.h"

namespace calmora::graph::server::publicapi {

Status OrganizationActionCreate::Validate() const {
  if (Plan && *Plan != subscriptionplan::CloudFreeV1 && *Plan != subscriptionplan::CloudTrialV1) {
    // The message ends with a blank, as the service words it.
    return Fail(
        Errorf("expected Plan field to be CloudFreeV1 or CloudTrialV1, got ({}) ", Plan->String()));
  }
  return util::ValidateFields(
      {util::Field("Contact email", ContactEmail, {util::NilOrNotEmpty, util::Email})});
}

}  // namespace calmora::graph::server::publicapi
