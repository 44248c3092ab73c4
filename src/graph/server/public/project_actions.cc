/*
 * Checks that an edition change names both its project and the new edition; the optional
 * RevopsAccountID is not examined.
 */
#include "graph/server/public/project_actions.h"

#include "util/validate.h"
#include "util/validation.h"

namespace calmora::graph::server::publicapi {

Status ProjectEditionUpdateInput::Validate() const {
  return util::ValidateFields({
      util::Field("projectID", ProjectID, {util::IsSet}),
      util::Field("Edition", Edition, {util::Required}),
  });
}

}  // namespace calmora::graph::server::publicapi
