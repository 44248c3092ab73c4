/*
 * Translates a pause status into a cluster state and into a yes or no on being active.
 */
#include "graph/pause_status.h"

namespace calmora::graph {

clusterstate::ClusterState PauseStatus::ClusterState() const {
  if (*this == PauseStatusPausing) return clusterstate::Pausing;
  if (*this == PauseStatusPaused) return clusterstate::Paused;
  if (*this == PauseStatusResuming) return clusterstate::Resuming;
  // Resumed ends up here, as does any value not matched above.
  return clusterstate::Active;
}

// Resuming already counts as active here, though ClusterState() still reports it as Resuming.
bool PauseStatus::IsActive() const {
  return *this == PauseStatusResumed || *this == PauseStatusResuming;
}

}  // namespace calmora::graph
