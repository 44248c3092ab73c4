/*
 * Defines the resume-cluster command by giving newClusterIDCommand its help text and an action
 * made by stateChangeAction. The action is described by a verb, a cluster state and the Env method
 * that makes the request.
 */
#include "cli/cluster/clusterid.h"
#include "cli/cluster/commands.h"
#include "cli/util/description.h"

namespace calmora::cli::cluster {

// ResumeCluster is passed as a member pointer, so building the command makes no service call. When
// called, it forwards to the State Service client, which the pre-run hook must have set by then.
std::unique_ptr<cmdline::Command> CmdResume(config::Env& env) {
  return newClusterIDCommand(
      env, "resume-cluster", "Resume a Managed Service cluster",
      util::Description()
          .Title("The `calmora resume-cluster` command resumes a Managed Service cluster.")
          .Paragraph(
              "Only unlimited storage clusters may be resumed, which are clusters that were "
              "created in a region that supports unlimited storage. Otherwise, the cluster is a "
              "standard cluster that cannot be resumed. Run `calmora list-regions` to view "
              "information about regions. Run `calmora list-clusters` to view the region of the "
              "cluster.")
          .Paragraph(
              "The command outputs the `clusterID` of the cluster that is resuming. It may take "
              "some time for the cluster to reach the active state. Run `calmora list-clusters "
              "--cluster-id <clusterID>` to view the cluster status.")
          .Example("calmora resume-cluster --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19")
          .String(),
      stateChangeAction({"resume", graph::clusterstate::Paused, &config::Env::ResumeCluster}));
}

}  // namespace calmora::cli::cluster
