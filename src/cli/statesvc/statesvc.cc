#include "cli/statesvc/statesvc.h"

#include "graph/cluster_actions.h"
#include "graph/publicclient/auth_transport.h"
#include "trace/tracer.h"

namespace calmora::cli::statesvc {

Status StateSVC::ListClustersEach(const Context& ctx, bool include_terminated,
                                  publicclient::ElementReceiver<publicclient::Cluster>& each) {
  Result<std::vector<publicclient::Cluster>> list = ListClusters(ctx, include_terminated);
  if (!list) return Fail(list.error());
  if (Status st = each.Begin(); !st) return st;
  for (publicclient::Cluster& c : *list) {
    if (Status st = each.Element(c); !st) return st;
  }
  return Ok();
}

namespace {

class statesvcClient final : public StateSVC {
 public:
  explicit statesvcClient(std::shared_ptr<publicclient::Client> client)
      : client_(std::move(client)) {}

  Result<publicclient::Cluster> Cluster(const Context& ctx, const util::ObjectID& id) override {
    return client_->Cluster(ctx, id);
  }

  Result<publicclient::Cluster> CreateCluster(
      const Context& ctx, const graph::server::publicapi::ClusterActionCreate& action) override {
    return client_->ClusterCreate(ctx, action);
  }

  Result<std::vector<publicclient::Cluster>> ListClusters(const Context& ctx,
                                                          bool include_terminated) override {
    // No parameters lists every cluster; an empty parameter record asks for
    // the ones not terminated.
    if (include_terminated) return client_->Clusters(ctx, nullptr);
    const publicclient::ClustersParams params;
    return client_->Clusters(ctx, &params);
  }

  Status ListClustersEach(const Context& ctx, bool include_terminated,
                          publicclient::ElementReceiver<publicclient::Cluster>& each) override {
    if (include_terminated) return client_->ClustersEach(ctx, nullptr, each);
    const publicclient::ClustersParams params;
    return client_->ClustersEach(ctx, &params, each);
  }

  Result<std::vector<publicclient::Organization>> Organizations(const Context& ctx) override {
    return client_->Organizations(ctx);
  }

  Result<bool> ResumeCluster(const Context& ctx, const util::ObjectID& id) override {
    graph::ClusterResumeInput input;
    input.ClusterID = id;
    return client_->ClusterResume(ctx, input);
  }

  Result<bool> SuspendCluster(const Context& ctx, const util::ObjectID& id) override {
    graph::ClusterPauseInput input;
    input.ClusterID = id;
    return client_->ClusterPause(ctx, input);
  }

  Result<publicclient::Cluster> TerminateCluster(const Context& ctx,
                                                 const util::ObjectID& id) override {
    graph::ClusterActionTerminate action;
    action.ClusterID = id;
    return client_->ClusterTerminate(ctx, action);
  }

 private:
  std::shared_ptr<publicclient::Client> client_;
};

}  // namespace

publicclient::FragmentExpander newCLIFragmentExpander() {
  publicclient::FragmentExpander e = publicclient::NewFragmentExpander();
  e.Register("clusterFields", R"(
    fragment clusterFields on Cluster {
        clusterID
        name
        createdAt
        expiresAt
        terminatedAt
        attributes

        cell {
            ...cellFields
        }

        info {
            ...clusterInfoFields
        }

        version {
            ...versionFields
        }
    }
  )");
  e.Register("projectFields", R"(
    fragment projectFields on Project {
        projectID
        orgID
        name
    }
  )");
  e.Register("organizationFields", R"(
    fragment organizationFields on Organization {
        name
        orgID
        projects {
            ...projectFields
        }
        cells {
            ...cellFields
        }
        subscriptions {
            plan
            expiredAt
        }
    }
  )");
  e.Register("clusterInfoFields", R"(
    fragment clusterInfoFields on ClusterInfo {
        state
        firewallRanges
        units
        milliUnits
    }
  )");
  e.Register("cellFields", R"(
    fragment cellFields on Cell {
        cellID
        region
        provider
        bottomlessEnabled
    }
  )");
  e.Register("versionFields", R"(
    fragment versionFields on Version {
        semVer
    }
  )");
  return e;
}

std::unique_ptr<StateSVC> NewWithLimits(std::string_view state_svc_url, std::string_view api_key,
                                        http::Limits limits) {
  // Nothing is ever logged or exported on the command line's path.
  std::shared_ptr<trace::Iface> tracer = trace::NewTracer({trace::Writer(trace::DiscardSink())});
  auto auth = publicclient::AuthTransport(tracer, http::NewTransport(limits), std::string(api_key));
  auto runner = std::make_shared<publicclient::Runner>(std::string(state_svc_url) + "/public",
                                                       std::move(auth));
  runner->SetLog([](std::string_view) {});
  auto client = std::make_shared<publicclient::Client>(std::move(runner), tracer);
  client->SetCustomFragmentExpander(
      std::make_shared<const publicclient::FragmentExpander>(newCLIFragmentExpander()));
  return std::make_unique<statesvcClient>(std::move(client));
}

std::unique_ptr<StateSVC> New(const Context& /*ctx*/, std::string_view state_svc_url,
                              std::string_view api_key) {
  return NewWithLimits(state_svc_url, api_key, http::Limits{});
}

}  // namespace calmora::cli::statesvc
