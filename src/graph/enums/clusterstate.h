// The life-cycle state of a cluster.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::clusterstate {

class ClusterState : public enums::IntEnum<ClusterState> {
 public:
  static constexpr std::string_view kTypeName = "ClusterState";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "PendingCreation", "Transitioning", "Active", "Terminated",
                          "Pausing", "Paused", "Resuming", "Failed"});

  using IntEnum::IntEnum;
  bool IsAClusterState() const { return IsA(); }
};

inline constexpr ClusterState Unspecified{0};
inline constexpr ClusterState PendingCreation{1};
inline constexpr ClusterState Transitioning{2};
inline constexpr ClusterState Active{3};
inline constexpr ClusterState Terminated{4};
inline constexpr ClusterState Pausing{5};
inline constexpr ClusterState Paused{6};
inline constexpr ClusterState Resuming{7};
inline constexpr ClusterState Failed{8};

}  // namespace calmora::graph::clusterstate
