/*
 * Turns the client's named calls into runs of operation data: each hands its operation constant
 * and arguments to Call or CallEach, and both end in Send. Send checks the argument count with
 * CheckArity, takes the request from gqlRequest, binds the variables and gives it to the runner.
 */
#include "graph/publicclient/client.h"

#include <cstdio>
#include <cstdlib>

namespace calmora::graph::publicclient {

void Client::CheckArity(const Operation& op, std::size_t given) {
  // The names in use come first and the first empty one ends them, so a name after a gap would not
  // count. With one name, "input", and no values given, want is 1 and the program stops.
  std::size_t want = 0;
  while (want < op.variables.size() && !op.variables[want].empty()) ++want;
  if (given != want) {
    // The precision argument of %.*s must be an int, hence the cast.
    std::fprintf(stderr, "operation %.*s takes %zu variables, given %zu\n",
                 static_cast<int>(op.result.size()), op.result.data(), want, given);
    std::abort();
  }
}

GraphQLRequest Client::gqlRequest(const Operation& op) const {
  const FragmentExpander& expander =
      custom_fragment_expander_ ? *custom_fragment_expander_ : DefaultFragmentExpander();
  return GraphQLRequest(expander.Expand(op.document), op.query);
}

Result<std::vector<publicclient::Organization>> Client::Organizations(const Context& ctx) const {
  return Call<std::vector<publicclient::Organization>>(ctx, kOrganizations);
}

Result<std::vector<publicclient::Cluster>> Client::Clusters(const Context& ctx,
                                                            const ClustersParams* params) const {
  // A null pointer still counts as one value, so the arity check passes.
  return Call<std::vector<publicclient::Cluster>>(ctx, kClusters, params);
}

Status Client::ClustersEach(const Context& ctx, const ClustersParams* params,
                            ElementReceiver<publicclient::Cluster>& each) const {
  return CallEach(ctx, kClusters, each, params);
}

Result<publicclient::Cluster> Client::Cluster(const Context& ctx, const util::ObjectID& id) const {
  return Call<publicclient::Cluster>(ctx, kCluster, id);
}

Result<publicclient::Cluster> Client::ClusterCreate(
    const Context& ctx, const server::publicapi::ClusterActionCreate& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterCreate, action);
}

Result<publicclient::Cluster> Client::ClusterTerminate(const Context& ctx,
                                                       const ClusterActionTerminate& action) const {
  return Call<publicclient::Cluster>(ctx, kClusterTerminate, action);
}

Result<bool> Client::ClusterPause(const Context& ctx, const ClusterPauseInput& input) const {
  // An answer without the field gives false as a success, since Call starts from a
  // value-initialized result.
  return Call<bool>(ctx, kClusterPause, input);
}

Result<bool> Client::ClusterResume(const Context& ctx, const ClusterResumeInput& input) const {
  return Call<bool>(ctx, kClusterResume, input);
}

}  // namespace calmora::graph::publicclient
