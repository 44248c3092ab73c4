/*
 * Builds the list-clusters command and carries it out. CmdList ties two flags to a shared options
 * object, and the command's callback passes that object and the parsed flags to Run. Run takes one
 * of two paths: a given --cluster-id fetches one record and prints it as a one-element list,
 * otherwise the clusters are written into the JSON output as the service's answer is received.
 * Both paths produce the same shape, an object whose one key is clusters. The callback uses env's
 * service client, so the connection must be made before it runs.
 */
#include <fmt/core.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cluster/cluster.h"
#include "cli/cluster/commands.h"
#include "cli/pflag/objectid.h"
#include "cli/util/description.h"
#include "graph/publicclient/list_printer.h"

namespace calmora::cli::cluster {

namespace {

struct listClustersOptions {
  // Has no effect together with --cluster-id: the lookup by ID in Run does not read it.
  bool IncludeTerminated = false;
  pflag::ObjectID ClusterID;
};

// `clusters` is always written: no clusters print as [].
struct listClustersOutput {
  std::vector<Cluster> Clusters;

  // Used by the single-cluster path; the streaming path in Run writes the same key by hand, so a
  // rename has to be made in both places.
  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusters", &listClustersOutput::Clusters));
};

std::string ListClustersHelp() {
  return util::Description()
      .Title("The `calmora list-clusters` command lists Managed Service clusters.")
      .Paragraph(
          "By default, only non-terminated clusters are listed. Use the `--include-terminated` "
          "flag to include terminated clusters. Use the `--cluster-id` flag to view information "
          "about a specific cluster.")
      .Paragraph(
          "The command outputs `name`, `clusterID`, `region`, `size`, `state`, `version`, "
          "`firewallRanges`, `createdAt`, `expiresAt`, and `terminatedAt` values of each "
          "cluster.")
      .Paragraph(
          "`name` is the name of the cluster specified in the `calmora create-cluster "
          "--cluster-name` command.")
      .Paragraph(
          "`clusterID` is the ID of the cluster. It may be used as input to the commands "
          "`calmora suspend-cluster`, `calmora resume-cluster`, `calmora terminate-cluster`, and "
          "`calmora list-clusters` (this command) under the `--cluster-id` flag.")
      .Paragraph(
          "`region` is the region where the cluster is located. Run `calmora list-regions "
          "--help` for more information.")
      .Paragraph(
          "`size` is the size of the cluster in decimals, the value of which is specified in the "
          "`calmora create-cluster --size` command.")
      .Paragraph(
          "`state` is the state of the cluster, which can have the following values: `Active`, "
          "`Terminated`, `Suspending`, `Suspended`, and `Resuming`.")
      .Paragraph(
          "`version` is the Calmora DB version in Semantic Versioning (SemVer) format, e.g., "
          "7.5.8.")
      .Paragraph(
          "`firewallRanges` lists IPs in CIDR notation from where the cluster may be reached, "
          "e.g., 203.0.113.38/32. If no value is returned, it indicates that a cluster can be "
          "reached from any IP address.")
      .Paragraph("`createdAt` indicates the creation timestamp in UTC.")
      .Paragraph(
          "`expiresAt` indicates the expiration timestamp in UTC. The cluster never expires if a "
          "value is not specified for this option.")
      .Paragraph(
          "`terminatedAt` indicates the termination timestamp in UTC. The cluster is not "
          "terminated if a value is not specified for this option.")
      .Example("calmora list-clusters", "lists non-terminated clusters")
      .Example("calmora list-clusters --include-terminated",
               "lists all clusters including terminated clusters")
      .Example("calmora list-clusters --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19",
               "lists information about a single cluster in any state")
      .String();
}

Status Run(config::Env& env, const listClustersOptions& options, const cmdline::FlagSet& flags) {
  // Asks whether the flag was given rather than looking at the ID's value, so no ObjectID has to
  // stand for "not set".
  if (flags.Changed("cluster-id")) {
    Result<graph::publicclient::Cluster> c = env.Cluster(env.BackgroundCtx, options.ClusterID);
    // Whatever the service says, the user only learns that the identifier
    // names no cluster they can see.
    if (!c) return env.Fail(Errorf("no cluster with the id ({})", options.ClusterID.String()));
    listClustersOutput out;
    // Moves the record out of c, which must not be read after this line.
    out.Clusters.push_back(Cluster{std::move(*c)});
    return env.Success(std::move(out));
  }
  // The list can be far larger than anything else the program handles: it
  // is never held as records, only as the envelope's text, and a failure
  // anywhere in the answer still prints nothing of it.
  return env.SuccessFrom([&](json::Writer& w) -> Status {
    w.BeginObject();
    w.Key("clusters");
    // Opened and closed around the service call whether or not elements arrive, so zero clusters
    // give {"clusters":[]}.
    w.BeginArray();
    // Writes straight to w through WriteCluster, so it may only receive elements while the array
    // above is open.
    graph::publicclient::ListPrinter<graph::publicclient::Cluster> each(w, WriteCluster);
    // An early return leaves the array and object unclosed; this relies on SuccessFrom discarding
    // the text when the status is a failure.
    if (Status st = env.ListClustersEach(env.BackgroundCtx, options.IncludeTerminated, each); !st) {
      return st;
    }
    w.EndArray();
    w.EndObject();
    return Ok();
  });
}

}  // namespace

// The returned command keeps a reference to env, so env must outlive it.
std::unique_ptr<cmdline::Command> CmdList(config::Env& env) {
  // Shared because the flags are parsed into these fields after this function has returned; the
  // copy captured by the run callback keeps them alive until then.
  auto options = std::make_shared<listClustersOptions>();
  auto cmd = std::make_unique<cmdline::Command>("list-clusters", "List Managed Service clusters",
                                                ListClustersHelp());
  cmd->args = cmdline::NoArgs;
  cmd->silence_errors = cmd->silence_usage = true;

  cmdline::FlagSet& flags = cmd->Flags();
  flags.Bool(options->IncludeTerminated, "include-terminated", "", false,
             "Include terminated clusters");
  flags.Var(options->ClusterID, "cluster-id", "", "ID of the cluster to list");

  cmd->run = [&env, options](cmdline::Command& self, std::span<const std::string>) {
    // Passes the flag set along with the options, since the options alone do not record which
    // flags were given.
    return Run(env, *options, self.Flags());
  };
  return cmd;
}

}  // namespace calmora::cli::cluster
