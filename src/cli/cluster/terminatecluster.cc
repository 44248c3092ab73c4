/*
 * Defines the terminate-cluster command, whose own action refuses a cluster that already has a
 * termination time and otherwise asks the service to terminate it.
 */
#include "cli/cluster/clusterid.h"
#include "cli/cluster/commands.h"
#include "cli/util/description.h"

namespace calmora::cli::cluster {

std::unique_ptr<cmdline::Command> CmdTerminate(config::Env& env) {
  return newClusterIDCommand(
      env, "terminate-cluster", "Terminate a Managed Service cluster",
      util::Description()
          .Title("The `calmora terminate-cluster` command terminates a Managed Service cluster.")
          .Paragraph("This command outputs `clusterID` of the terminated cluster. Run `calmora "
                     "list-clusters --cluster-id <clusterID>` to view the cluster status.")
          .Example("calmora terminate-cluster --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19")
          .String(),
      [](config::Env& env, const graph::publicclient::Cluster& c,
         const pflag::ObjectID& id) -> actionOutcome {
        // The termination time decides, not the state: a cluster whose
        // state lags behind is still sent to the service.
        if (c.TerminatedAt) {
          // The first slot carries a refusal decided here, before any request to terminate is
          // sent.
          return {Errorf("cluster ({}) is already terminated", id.String()), std::nullopt};
        }
        Result<graph::publicclient::Cluster> done = env.TerminateCluster(env.BackgroundCtx, id);
        // The second slot carries the service's own error, kept apart from the refusal above. The
        // cluster record returned on success is not used.
        if (!done) return {std::nullopt, done.error()};
        // Both slots empty means the termination request succeeded.
        return {};
      });
}

}  // namespace calmora::cli::cluster
