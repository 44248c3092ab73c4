// Node layouts of a cluster: how many aggregator and leaf nodes it has, how
// large each node is and how much storage it gets, and the fixed layouts of
// the three sizes below two units.
#pragma once

#include <cstdint>

#include "cluster/size/types.h"

namespace calmora::cluster {

// The layout of one node kind.
struct NodeSize {
  size::NodeCount Count;
  size::Height Height;
  size::StorageGB Storage;
  size::Redundancy Redundancy;
};

// A cluster's node layout.
struct Size {
  NodeSize Aggregator;
  NodeSize Leaf;

  // Leaf nodes counting redundancy.
  constexpr size::NodeCount HALeafCount() const {
    return size::NodeCount(Leaf.Count.value * Leaf.Redundancy.value);
  }

  // The size in thousandths of a unit that this layout provides.
  constexpr std::int64_t Millis() const {
    return static_cast<std::int64_t>(static_cast<double>(HALeafCount().value) * Leaf.Height.value *
                                     1000.0);
  }
};

inline constexpr Size S00{
    .Aggregator = {size::NodeCount(1), size::Height(0.125), size::StorageGB(128),
                   size::Redundancy(1)},
    .Leaf = {size::NodeCount(1), size::Height(0.125), size::StorageGB(128), size::Redundancy(2)},
};
inline constexpr Size S0{
    .Aggregator = {size::NodeCount(1), size::Height(0.25), size::StorageGB(128),
                   size::Redundancy(1)},
    .Leaf = {size::NodeCount(1), size::Height(0.25), size::StorageGB(256), size::Redundancy(2)},
};
inline constexpr Size S1{
    .Aggregator = {size::NodeCount(3), size::Height(0.5), size::StorageGB(128),
                   size::Redundancy(1)},
    .Leaf = {size::NodeCount(1), size::Height(0.5), size::StorageGB(512), size::Redundancy(2)},
};

inline constexpr int DefaultMaxSingletuneReportDurationMinutes = 30;

}  // namespace calmora::cluster
