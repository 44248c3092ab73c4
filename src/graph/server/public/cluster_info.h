// The public API's view of a cluster's running state. The records of
// graph/server/public live in namespace calmora::graph::server::publicapi
// ("public" being a keyword).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/box.h"
#include "base/json/codec.h"
#include "graph/enums/clusterstate.h"

namespace calmora::graph::server::publicapi {

// The ports on which a cluster accepts connections.
struct OpenPortsInfo {
  std::int64_t MysqlDdl = 0;
  std::int64_t MysqlDml = 0;
  std::int64_t Websocket = 0;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("mysqlDDL", &OpenPortsInfo::MysqlDdl),
                      json::Member("mysqlDML", &OpenPortsInfo::MysqlDml),
                      json::Member("websocket", &OpenPortsInfo::Websocket));
};

// The URLs and endpoints are empty while the cluster is not available.
struct ClusterInfo {
  clusterstate::ClusterState State;
  std::string StudioURL;
  std::string MasterEndpoint;
  std::string AppEndpoint;
  Box<OpenPortsInfo> OpenPorts;
  std::int64_t RedundancyLevel = 0;
  std::optional<std::vector<std::string>> FirewallRanges;
  std::int64_t Units = 0;
  std::int64_t MilliUnits = 0;  // thousandths of a unit
  std::int64_t ReadyNodes = 0;
  std::int64_t ExpectedNodes = 0;
  bool EndpointReady = false;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("state", &ClusterInfo::State),
                      json::Member("studioURL", &ClusterInfo::StudioURL),
                      json::Member("masterEndpoint", &ClusterInfo::MasterEndpoint),
                      json::Member("appEndpoint", &ClusterInfo::AppEndpoint),
                      json::Member("openPorts", &ClusterInfo::OpenPorts),
                      json::Member("redundancyLevel", &ClusterInfo::RedundancyLevel),
                      json::Member("firewallRanges", &ClusterInfo::FirewallRanges),
                      json::Member("units", &ClusterInfo::Units),
                      json::Member("milliUnits", &ClusterInfo::MilliUnits),
                      json::Member("readyNodes", &ClusterInfo::ReadyNodes),
                      json::Member("expectedNodes", &ClusterInfo::ExpectedNodes),
                      json::Member("endpointReady", &ClusterInfo::EndpointReady));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::OpenPortsInfo)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::ClusterInfo)
