// How far the pause or resume of a cluster has got: Pausing once a pause was
// requested, Paused once everything a paused cluster needs is done, Resuming
// once a resume was requested, Resumed once the cluster is whole again.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "graph/enums/clusterstate.h"
#include "graph/text_enum.h"

namespace calmora::graph {

class PauseStatus : public TextEnum<PauseStatus> {
 public:
  static constexpr std::string_view kTypeName = "PauseStatus";
  static constexpr std::array<std::string_view, 4> kNames = {"Pausing", "Paused", "Resuming",
                                                             "Resumed"};
  using TextEnum::TextEnum;

  // The cluster state this pause status stands for; a cluster that is not
  // on its way into or out of a pause is Active.
  clusterstate::ClusterState ClusterState() const;
  // True for "Resumed" and "Resuming".
  bool IsActive() const;
};

inline constexpr TextEnumConst<PauseStatus> PauseStatusPausing{"Pausing"};
inline constexpr TextEnumConst<PauseStatus> PauseStatusPaused{"Paused"};
inline constexpr TextEnumConst<PauseStatus> PauseStatusResuming{"Resuming"};
inline constexpr TextEnumConst<PauseStatus> PauseStatusResumed{"Resumed"};

// A cluster that never had a pause status is active.
inline bool IsActive(const std::optional<PauseStatus>& status) {
  return !status || status->IsActive();
}

}  // namespace calmora::graph
