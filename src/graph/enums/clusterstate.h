// The life-cycle state of a cluster.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::clusterstate {

// Names the states 0 to 8 and holds no rule about which may follow which. The numbers are places
// in the table, not steps of progress: Terminated is 4 and Paused is 6, so < and > say nothing
// about how far a cluster has come. The first integer without a name is 9, which prints as
// "ClusterState(9)".
class ClusterState : public enums::IntEnum<ClusterState> {
 public:
  static constexpr std::string_view kTypeName = "ClusterState";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "PendingCreation", "Transitioning", "Active", "Terminated",
                          "Pausing", "Paused", "Resuming", "Failed"});

  using IntEnum::IntEnum;
  bool IsAClusterState() const { return IsA(); }
};

inline constexpr ClusterState Unspecified = ClusterState::Named("Unspecified");
inline constexpr ClusterState PendingCreation = ClusterState::Named("PendingCreation");
inline constexpr ClusterState Transitioning = ClusterState::Named("Transitioning");
inline constexpr ClusterState Active = ClusterState::Named("Active");
inline constexpr ClusterState Terminated = ClusterState::Named("Terminated");
inline constexpr ClusterState Pausing = ClusterState::Named("Pausing");
inline constexpr ClusterState Paused = ClusterState::Named("Paused");
inline constexpr ClusterState Resuming = ClusterState::Named("Resuming");
inline constexpr ClusterState Failed = ClusterState::Named("Failed");

}  // namespace calmora::graph::clusterstate
