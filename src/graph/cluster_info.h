// The service's own view of a cluster's running state (the shared
// ClusterInfo). The client receives the public form instead
// (graph/server/public/cluster_info.h); this one only appears inside
// clusters that are not the client's own records, such as a project's
// cluster list, and keeps just the members such answers carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/box.h"
#include "base/json/codec.h"
#include "graph/enums/clusterstate.h"

namespace calmora::graph {

// The desired settings (Spec) and status of the cluster's custom resource in the
// service's container orchestration. The public API never serves them; the
// client keeps only the two desired settings that cluster
// actions change (the password and firewall actions).
struct KelvoClusterSpec {
  std::string AdminHashedPassword;
  // The source ranges (CIDR) the cluster's load balancer admits.
  std::optional<std::vector<std::string>> LoadBalancerSourceRanges;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("adminHashedPassword", &KelvoClusterSpec::AdminHashedPassword),
      json::Member("loadBalancerSourceRanges", &KelvoClusterSpec::LoadBalancerSourceRanges));
};
struct KelvoClusterStatus {
  static constexpr auto kMembers = std::make_tuple();
};

struct ClusterInfo {
  clusterstate::ClusterState State;
  std::string StudioURL;
  Box<KelvoClusterSpec> Spec;
  Box<KelvoClusterStatus> Status;
  std::int64_t Units = 0;
  std::int64_t MilliUnits = 0;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("state", &ClusterInfo::State),
      json::Member("studioURL", &ClusterInfo::StudioURL), json::Member("spec", &ClusterInfo::Spec),
      json::Member("status", &ClusterInfo::Status), json::Member("units", &ClusterInfo::Units),
      json::Member("milliUnits", &ClusterInfo::MilliUnits));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::KelvoClusterSpec)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::KelvoClusterStatus)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterInfo)
