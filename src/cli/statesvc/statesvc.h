// The command line's view of the State Service: the seven operations the
// commands use, and New, which builds the whole client stack for one
// invocation (tracer, bearer stage, HTTP transport, GraphQL runner, public
// API client with the command line's own fragment set).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/http/transport.h"
#include "graph/publicclient/client.h"
#include "graph/publicclient/records.h"
#include "graph/server/public/cluster_action_create.h"
#include "util/objectid.h"

namespace calmora::cli::statesvc {

namespace publicclient = graph::publicclient;

class StateSVC {
 public:
  virtual ~StateSVC() = default;

  virtual Result<publicclient::Cluster> Cluster(const Context& ctx, const util::ObjectID& id) = 0;
  // Sends `action` exactly as given.
  virtual Result<publicclient::Cluster> CreateCluster(
      const Context& ctx, const graph::server::publicapi::ClusterActionCreate& action) = 0;
  virtual Result<std::vector<publicclient::Cluster>> ListClusters(const Context& ctx,
                                                                  bool include_terminated) = 0;
  // ListClusters with each cluster handed to `each` as the answer arrives,
  // so that the list is never held whole. Success only if the whole answer
  // was. This default runs ListClusters and hands over its list.
  virtual Status ListClustersEach(const Context& ctx, bool include_terminated,
                                  publicclient::ElementReceiver<publicclient::Cluster>& each);
  virtual Result<std::vector<publicclient::Organization>> Organizations(const Context& ctx) = 0;
  virtual Result<bool> ResumeCluster(const Context& ctx, const util::ObjectID& id) = 0;
  virtual Result<bool> SuspendCluster(const Context& ctx, const util::ObjectID& id) = 0;
  virtual Result<publicclient::Cluster> TerminateCluster(const Context& ctx,
                                                         const util::ObjectID& id) = 0;
};

// Builds the client stack for `state_svc_url` followed by "/public" (plain
// concatenation) and `api_key`. Sends nothing and checks nothing: a bad URL
// or key shows at the first call. `ctx` is not used.
std::unique_ptr<StateSVC> New(const Context& ctx, std::string_view state_svc_url,
                              std::string_view api_key);

// The same over a transport with other time limits; for tests.
std::unique_ptr<StateSVC> NewWithLimits(std::string_view state_svc_url, std::string_view api_key,
                                        http::Limits limits);

// The command line's fragment set: only the fields the commands show.
publicclient::FragmentExpander newCLIFragmentExpander();

}  // namespace calmora::cli::statesvc
