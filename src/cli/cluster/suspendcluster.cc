/*
 * Defines the suspend-cluster command in the same way as resume-cluster, from help text and a
 * stateChangeAction, but with the Active state and Env's SuspendCluster.
 */
#include "cli/cluster/clusterid.h"
#include "cli/cluster/commands.h"
#include "cli/util/description.h"

namespace calmora::cli::cluster {

// The verb, state and method passed to stateChangeAction must be changed together. SuspendCluster
// and ResumeCluster have the same signature, so the compiler would not notice if "suspend" were
// paired with the wrong one.
std::unique_ptr<cmdline::Command> CmdSuspend(config::Env& env) {
  return newClusterIDCommand(
      env, "suspend-cluster", "Suspend a Managed Service cluster",
      util::Description()
          .Title("The `calmora suspend-cluster` command suspends a Managed Service cluster.")
          .Paragraph(
              "Only unlimited storage clusters may be suspended, which are clusters that were "
              "created in a region that supports unlimited storage. Otherwise, the cluster is a "
              "standard cluster that cannot be suspended. Run `calmora list-regions` to view "
              "information about regions. Run `calmora list-clusters` to view the region of the "
              "cluster.")
          .Paragraph(
              "The command outputs the `clusterID` of the cluster that is being suspended. It "
              "may take some time for the cluster to reach the suspended state. Run `calmora "
              "list-clusters --cluster-id <clusterID>` to view the cluster status.")
          .Example("calmora suspend-cluster --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19")
          .String(),
      stateChangeAction({"suspend", graph::clusterstate::Active, &config::Env::SuspendCluster}));
}

}  // namespace calmora::cli::cluster
