// Node-size vocabulary of a cluster: each quantity is its own number type, so
// a node count cannot be passed where a storage size is expected.
#pragma once

#include <compare>
#include <cstdint>

namespace calmora::cluster::size {

// A plain number of type T that is distinct from other quantities of type T.
template <typename T, typename Tag>
struct Quantity {
  T value{};

  constexpr Quantity() = default;
  constexpr explicit Quantity(T v) : value(v) {}

  friend constexpr auto operator<=>(Quantity, Quantity) = default;
};

// Integer number of nodes.
using NodeCount = Quantity<std::int64_t, struct NodeCountTag>;
// Height of one node, in units.
using Height = Quantity<double, struct HeightTag>;
// Storage of one node, in gigabytes.
using StorageGB = Quantity<std::int64_t, struct StorageGBTag>;
// Redundancy level: node count times redundancy gives the nodes of one kind.
using Redundancy = Quantity<std::int64_t, struct RedundancyTag>;

}  // namespace calmora::cluster::size
