// Inputs of the cluster actions that name a cluster and nothing else:
// terminate, pause and resume. They are sent, never received.
#pragma once

#include <tuple>

#include "base/json/codec.h"
#include "util/objectid.h"

namespace calmora::graph {

struct ClusterActionTerminate {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionTerminate::ClusterID));
};

struct ClusterPauseInput {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterPauseInput::ClusterID));
};

struct ClusterResumeInput {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterResumeInput::ClusterID));
};

}  // namespace calmora::graph
