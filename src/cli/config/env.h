// The per-invocation environment that every command works with: build
// values, the responder, a background context, and, once the root's pre-run
// hook has connected, the State Service client with the organization,
// project and regions every command works in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cli/responder/responder.h"
#include "cli/statesvc/statesvc.h"
#include "graph/models.h"
#include "graph/publicclient/records.h"
#include "graph/server/public/cluster_action_create.h"
#include "util/objectid.h"

namespace calmora::cli::config {

// The values of the root's persistent flags, shared by those flags and the
// pre-run hook.
struct EnvOptions {
  std::string APIKey;
  std::string StateServiceURL;
};

// Makes the State Service client from a context, the service URL and the
// API key. It cannot fail; problems show on the first call.
using StateSVCCreator = std::function<std::unique_ptr<statesvc::StateSVC>(
    const Context& ctx, std::string_view url, std::string_view api_key)>;

// One per process, owned by the entry; every command holds a reference.
struct Env {
  std::string Version;
  std::string CommitHash;
  std::unique_ptr<responder::Responder> Responder;
  std::unique_ptr<statesvc::StateSVC> StateSVC;  // set by the pre-run hook
  Context BackgroundCtx = Context::Background();
  graph::publicclient::Organization Organization;
  graph::Project Project;
  std::vector<graph::Cell> Cells;

  // The responder's operations, forwarded unchanged.
  calmora::Status Error(const std::optional<calmora::Error>& err) { return Responder->Error(err); }
  calmora::Status Fail(const std::optional<calmora::Error>& err) { return Responder->Fail(err); }
  calmora::Status Success(const responder::Data& data) { return Responder->Success(data); }
  calmora::Status SuccessFrom(const responder::DataSource& source) {
    return Responder->SuccessFrom(source);
  }

  // The service's operations, forwarded unchanged. Calling one before the
  // pre-run hook has connected is a programming error and stops the program.
  Result<graph::publicclient::Cluster> Cluster(const Context& ctx,
                                               const calmora::util::ObjectID& id) {
    return svc().Cluster(ctx, id);
  }
  Result<graph::publicclient::Cluster> CreateCluster(
      const Context& ctx, const graph::server::publicapi::ClusterActionCreate& action) {
    return svc().CreateCluster(ctx, action);
  }
  Result<std::vector<graph::publicclient::Cluster>> ListClusters(const Context& ctx,
                                                                 bool include_terminated) {
    return svc().ListClusters(ctx, include_terminated);
  }
  calmora::Status ListClustersEach(
      const Context& ctx, bool include_terminated,
      graph::publicclient::ElementReceiver<graph::publicclient::Cluster>& each) {
    return svc().ListClustersEach(ctx, include_terminated, each);
  }
  Result<std::vector<graph::publicclient::Organization>> Organizations(const Context& ctx) {
    return svc().Organizations(ctx);
  }
  Result<bool> ResumeCluster(const Context& ctx, const calmora::util::ObjectID& id) {
    return svc().ResumeCluster(ctx, id);
  }
  Result<bool> SuspendCluster(const Context& ctx, const calmora::util::ObjectID& id) {
    return svc().SuspendCluster(ctx, id);
  }
  Result<graph::publicclient::Cluster> TerminateCluster(const Context& ctx,
                                                        const calmora::util::ObjectID& id) {
    return svc().TerminateCluster(ctx, id);
  }

 private:
  statesvc::StateSVC& svc();
};

}  // namespace calmora::cli::config
