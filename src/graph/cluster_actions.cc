/*
 * Checks the cluster actions and carries out their changes. Validate gathers the rules for an
 * action's fields into one Status, while Apply and ApplySpec take the record by value, overwrite
 * the fields the action governs and return the copy, leaving the caller's record as it was.
 * Applying does not validate, so a caller has to run Validate first.
 */
#include "graph/cluster_actions.h"

#include "graph/models.h"
#include "util/validate.h"
#include "util/validation.h"

namespace calmora::graph {

using util::Field;

Status ClusterActionTerminate::Validate() const {
  return util::ValidateFields({Field("clusterID", ClusterID, {util::IsSet})});
}

Cluster ClusterActionTerminate::Apply(Cluster c) const {
  // The time is read here, so applying the action twice gives two different times.
  c.TerminatedAt = Timestamp::Now();
  return c;
}

Status ClusterActionPassword::Validate() const {
  return util::ValidateFields({
      Field("clusterID", ClusterID, {util::IsSet}),
      Field("adminHashedPassword", AdminHashedPassword, {util::Required}),
  });
}

KelvoClusterSpec ClusterActionPassword::ApplySpec(KelvoClusterSpec spec) const {
  // The copy owns its own list of source ranges already: nothing is shared
  // with the caller's Spec record.
  spec.AdminHashedPassword = AdminHashedPassword;
  return spec;
}

Status ClusterActionMetadata::Validate() const {
  return util::ValidateFields({
      Field("clusterID", ClusterID, {util::IsSet}),
      Field("name", Name, {util::Required, util::RuneLength(1, 255)}),
      Field("profile", Profile, {util::Required}),
  });
}

Cluster ClusterActionMetadata::Apply(Cluster c) const {
  c.Name = Name;
  c.Profile = Profile;
  return c;
}

Status ClusterActionExpiration::Validate() const {
  // The limit is the moment of validation; a time that passes may already be over when Apply runs.
  const Timestamp now = Timestamp::Now();
  return util::ValidateFields({
      Field("clusterID", ClusterID, {util::IsSet}),
      Field("expiresAt", ExpiresAt, {util::Min(now)}),
  });
}

Cluster ClusterActionExpiration::Apply(Cluster c) const {
  c.ExpiresAt = ExpiresAt;
  return c;
}

Status ClusterActionFirewall::Validate() const {
  return util::ValidateFields({
      Field("clusterID", ClusterID, {util::IsSet}),
      Field("firewallRanges", FirewallRanges, {util::MapValidationRules({util::IsValidCIDR})}),
  });
}

KelvoClusterSpec ClusterActionFirewall::ApplySpec(KelvoClusterSpec spec) const {
  // Replaces the whole list: earlier ranges missing from the action are dropped, and an absent
  // list clears the field.
  spec.LoadBalancerSourceRanges = FirewallRanges;
  return spec;
}

Status ClusterActionDeleteCert::Validate() const {
  return util::ValidateFields({
      Field("clusterID", ClusterID, {util::IsSet}),
      Field("name", Name, {util::Required}),
  });
}

}  // namespace calmora::graph
