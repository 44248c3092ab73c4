/*
 * Checks the inputs of two organization actions by handing each field's label, value and rules to
 * util::ValidateFields, whose Status is returned as it is.
 */
#include "graph/organization_actions.h"

#include "util/validate.h"
#include "util/validation.h"

namespace calmora::graph {

using util::Field;

Status OrganizationDetailsUpdateInput::Validate() const {
  // Only the ID is required; the other two may be absent, but not empty.
  return util::ValidateFields({
      Field("Organization ID", OrgID, {util::IsSet}),
      Field("Contact email", ContactEmail, {util::NilOrNotEmpty, util::Email}),
      Field("Name", Name, {util::NilOrNotEmpty, util::Length(1, 50)}),
  });
}

Status OrganizationActionRemoveUser::Validate() const {
  return util::ValidateFields({
      Field("orgID", OrgID, {util::IsSet}),
      Field("userID", UserID, {util::IsSet}),
  });
}

}  // namespace calmora::graph
