// The input of the cluster create action: everything the service needs to
// make a new cluster. It is sent, never received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/clusterprofile.h"
#include "graph/enums/customclustersize.h"
#include "graph/enums/subscriptionplan.h"
#include "graph/text_enums.h"
#include "util/objectid.h"

namespace calmora::graph::server::publicapi {

struct ClusterActionCreate {
  util::ObjectID CellID;  // the region
  util::ObjectID ProjectID;
  std::string Name;
  clusterprofile::ClusterProfile Profile;
  std::optional<Timestamp> ExpiresAt;
  subscriptionplan::Enum Plan;
  std::optional<bool> IsH0;
  std::optional<customclustersize::CustomClusterSize> CustomClusterSize;
  std::optional<std::vector<ClusterAttribute>> Attributes;
  std::optional<std::vector<std::string>> FirewallRanges;  // CIDR ranges
  std::string AdminHashedPassword;
  std::int64_t Units = 0;

  // The service's rules for a new cluster. The expiry is judged against
  // the time the check starts.
  Status Validate() const;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("cellID", &ClusterActionCreate::CellID),
      json::Member("projectID", &ClusterActionCreate::ProjectID),
      json::Member("name", &ClusterActionCreate::Name),
      json::Member("profile", &ClusterActionCreate::Profile),
      json::Member("expiresAt", &ClusterActionCreate::ExpiresAt),
      json::Member("plan", &ClusterActionCreate::Plan),
      json::Member("isH0", &ClusterActionCreate::IsH0),
      json::Member("customClusterSize", &ClusterActionCreate::CustomClusterSize),
      json::Member("attributes", &ClusterActionCreate::Attributes),
      json::Member("firewallRanges", &ClusterActionCreate::FirewallRanges),
      json::Member("adminHashedPassword", &ClusterActionCreate::AdminHashedPassword),
      json::Member("units", &ClusterActionCreate::Units));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::ClusterActionCreate)
