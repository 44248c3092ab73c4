/*
 * Builds the commands that act on one existing cluster named by --cluster-id. In the command
 * newClusterIDCommand returns, pre_run demands the flag, then run looks the cluster up and hands
 * it to the action, whose outcome picks the printed envelope. stateChangeAction supplies the
 * action for changes that need a bottomless cluster in a given state: it refuses locally on either
 * count and only then calls the service.
 */
#include "cli/cluster/clusterid.h"

#include <algorithm>
#include <utility>

#include "cli/cluster/cluster.h"
#include "cli/pflag/util.h"

namespace calmora::cli::cluster {

bool isBottomless(const graph::publicclient::Cluster& c) {
  // A cluster without an attribute list counts as not bottomless, so a state change on it is
  // refused.
  if (!c.Attributes) return false;
  return std::any_of(c.Attributes->begin(), c.Attributes->end(),
                     [](const auto& a) { return a == graph::ClusterAttributeBottomless; });
}

std::unique_ptr<cmdline::Command> newClusterIDCommand(config::Env& env, std::string use,
                                                      std::string short_help, std::string long_help,
                                                      clusterAction action) {
  auto cmd = std::make_unique<cmdline::Command>(std::move(use), std::move(short_help),
                                                std::move(long_help));
  cmd->args = cmdline::NoArgs;
  cmd->silence_errors = cmd->silence_usage = true;

  // Shared ownership keeps the parsed value alive: the flag is bound to this object and the run
  // lambda reads it after this function has returned.
  auto id = std::make_shared<pflag::ObjectID>();
  cmd->Flags().Var(
      *id, "cluster-id", "",
      "The ID of the Managed Service cluster. Run \"calmora list-clusters\" to view the list of "
      "available clusters and their IDs");

  cmd->pre_run = [](cmdline::Command& self, std::span<const std::string>) -> Status {
    if (self.Flags().Changed("cluster-id")) return Ok();
    return Fail(pflag::NewErrNotSet(
        "cluster-id",
        pflag::Suggestion("run `calmora list-clusters` to list the available clusters and get "
                          "their IDs")));
  };
  // env is held by reference, so it must outlive the returned command.
  cmd->run = [&env, id, action = std::move(action)](cmdline::Command&,
                                                    std::span<const std::string>) -> Status {
    Result<graph::publicclient::Cluster> c = env.Cluster(env.BackgroundCtx, *id);
    // The service's reason stays with the service: a missing cluster and
    // one the key may not see read the same.
    if (!c) return env.Fail(Errorf("no active cluster with the id ({})", id->String()));
    actionOutcome outcome = action(env, *c, *id);
    // With neither member set the outcome counts as done, so an action returning {} leads to the
    // identifier being printed.
    if (outcome.refusal) return env.Fail(std::move(outcome.refusal));
    if (outcome.service_error) return env.Error(std::move(outcome.service_error));
    return env.Success(clusterIDOutput{*id});
  };
  return cmd;
}

clusterAction stateChangeAction(stateChange change) {
  // The capture copies change, but verb is only a view: its text must outlive the action, as a
  // string literal does.
  return [change](config::Env& env, const graph::publicclient::Cluster& c,
                  const pflag::ObjectID& id) -> actionOutcome {
    if (!isBottomless(c)) {
      return {Errorf("failed to {} the cluster ({}) because it's not bottomless", change.verb,
                     id.String()),
              std::nullopt};
    }
    if (c.Info.State != change.required) {
      return {Errorf("failed to {} the cluster ({}) because it's ({})", change.verb, id.String(),
                     stateToString(c.Info.State)),
              std::nullopt};
    }
    // Whether the service reports a change is not looked at: it answers
    // before the cluster gets there.
    Result<bool> done = (env.*change.operation)(env.BackgroundCtx, id);
    if (!done) return {std::nullopt, done.error()};
    return {};
  };
}

}  // namespace calmora::cli::cluster

CALMORA_JSON_RECORD(calmora::cli::cluster::clusterIDOutput)
