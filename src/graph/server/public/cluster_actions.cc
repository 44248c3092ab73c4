/*
 * Checks the create and scale inputs against the service's rules before they are used. Conditions
 * that span several members are tested by hand and return at once; rules on single members go to
 * util::ValidateFields as a list.
 */
#include "graph/server/public/cluster_actions.h"

#include <vector>

#include "cluster/size/units.h"
#include "cluster/size/util.h"
#include "graph/server/public/cluster_action_create.h"
#include "util/validate.h"
#include "util/validation.h"

namespace calmora::graph::server::publicapi {

using util::Field;

// Odd sizes such as 3 units pass here, while scaling requires an even number.
Status ClusterActionCreate::Validate() const {
  const Timestamp now = Timestamp::Now();
  return util::ValidateFields({
      Field("cellID", CellID, {util::Required}),
      Field("name", Name, {util::Required, util::RuneLength(1, 255)}),
      Field("profile", Profile, {util::Required}),
      Field("expiresAt", ExpiresAt, {util::Min(now)}),
      Field("firewallRanges", FirewallRanges, {util::MapValidationRules({util::IsValidCIDR})}),
      Field("adminHashedPassword", AdminHashedPassword, {util::Required}),
      Field("units", Units, {util::Min(1), util::Max(64)}),
  });
}

Status ClusterActionScale::Validate() const {
  // These test presence, not value: Units = 0 counts as given and is refused later by the range
  // rule.
  if (!Units && !MilliUnits) return Fail("should specify at least one of Units or MilliUnits");
  if (Units && MilliUnits) return Fail("cannot specify both Units and MilliUnits");
  if (MilliUnits) {
    if (Status st = cluster::size::MilliUnit(*MilliUnits).Validate(); !st) return st;
  }
  std::vector<util::FieldRules> fields;
  fields.push_back(Field("clusterID", ClusterID, {util::Required}));
  if (Units) {
    // Min(1) lets 1 through, but the even rule refuses it, so 2 is the smallest size.
    fields.push_back(Field(
        "units", Units, {util::Required, util::Min(1), util::Max(64), cluster::size::IsEvenOrNil}));
  }
  return util::ValidateFields(std::move(fields));
}

}  // namespace calmora::graph::server::publicapi
