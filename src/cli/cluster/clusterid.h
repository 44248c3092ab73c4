// What the commands that act on one existing cluster share: the
// --cluster-id flag and its check, the lookup of the cluster, and the
// output that names the cluster acted upon.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "cli/config/env.h"
#include "cli/pflag/objectid.h"
#include "cmdline/command.h"
#include "graph/enums/clusterstate.h"
#include "graph/publicclient/records.h"
#include "util/objectid.h"

namespace calmora::cli::cluster {

// The `data` of a command that made the service act on a cluster.
struct clusterIDOutput {
  calmora::util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &clusterIDOutput::ClusterID));
};

// Whether the cluster has unlimited (remote) storage, which pausing needs.
bool isBottomless(const graph::publicclient::Cluster& c);

// How acting on a looked-up cluster ended: refused by the program (printed
// with Fail), refused by the service (printed with Error), or done.
struct actionOutcome {
  std::optional<Error> refusal;
  std::optional<Error> service_error;
};

// Acts on the cluster `c`, which the service returned for `id`.
using clusterAction = std::function<actionOutcome(
    config::Env& env, const graph::publicclient::Cluster& c, const pflag::ObjectID& id)>;

// A command with the one flag --cluster-id, which must be given. Its run
// looks the cluster up, refusing with "no active cluster with the id (%s)"
// when that fails, hands it to `action`, and on success prints the
// identifier.
std::unique_ptr<cmdline::Command> newClusterIDCommand(config::Env& env, std::string use,
                                                      std::string short_help, std::string long_help,
                                                      clusterAction action);

// suspend-cluster and resume-cluster: the same command but for the verb in
// messages, the state the cluster must be in and the service operation.
struct stateChange {
  std::string_view verb;
  graph::clusterstate::ClusterState required;
  Result<bool> (config::Env::*operation)(const Context&, const calmora::util::ObjectID&);
};

clusterAction stateChangeAction(stateChange change);

}  // namespace calmora::cli::cluster

// Compiled once, in cli/cluster/clusterid.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::cli::cluster::clusterIDOutput)
