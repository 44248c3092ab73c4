// Inputs of the cluster actions that only the public API has, besides the
// create action (cluster_action_create.h): scaling a cluster.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "util/objectid.h"

namespace calmora::graph::server::publicapi {

// Exactly one of Units and MilliUnits is given.
struct ClusterActionScale {
  util::ObjectID ClusterID;
  std::optional<std::int64_t> Units;
  std::optional<std::int64_t> MilliUnits;  // thousandths of a unit

  // Units must be an even number from 2 to 64; milli-units a size that
  // MilliUnit accepts.
  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionScale::ClusterID),
                      json::Member("units", &ClusterActionScale::Units),
                      json::Member("milliUnits", &ClusterActionScale::MilliUnits));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::ClusterActionScale)
