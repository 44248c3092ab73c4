#include "cli/statesvc/statesvc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/http/testing.h"

namespace calmora::cli::statesvc {
namespace {

using http::testing::FakeServer;
using http::testing::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kKey[] = "k3y-with-secret";
constexpr char kID[] = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// The documents exactly as the command line sends them.
constexpr char kClusterFragments[] =
    "\nfragment versionFields on Version {\n    semVer\n}\n"
    "\nfragment cellFields on Cell {\n    cellID\n    region\n    provider\n    "
    "bottomlessEnabled\n}\n"
    "\nfragment clusterInfoFields on ClusterInfo {\n    state\n    firewallRanges\n    units\n"
    "    milliUnits\n}\n"
    "\nfragment clusterFields on Cluster {\n    clusterID\n    name\n    createdAt\n    expiresAt\n"
    "    terminatedAt\n    attributes\n\n    cell {\n        ...cellFields\n    }\n\n    info {\n"
    "        ...clusterInfoFields\n    }\n\n    version {\n        ...versionFields\n    }\n}\n";
constexpr char kOrganizationsDoc[] =
    "\nfragment cellFields on Cell {\n    cellID\n    region\n    provider\n    "
    "bottomlessEnabled\n}\n"
    "\nfragment projectFields on Project {\n    projectID\n    orgID\n    name\n}\n"
    "\nfragment organizationFields on Organization {\n    name\n    orgID\n    projects {\n"
    "        ...projectFields\n    }\n    cells {\n        ...cellFields\n    }\n"
    "    subscriptions {\n        plan\n        expiredAt\n    }\n}\n"
    "\nquery {\n    organizations {\n        ...organizationFields\n    }\n}\n";
constexpr char kClustersQuery[] =
    "\nquery q($params: ClustersParams) {\n    clusters(params: $params) {\n"
    "        ...clusterFields\n    }\n}\n";
constexpr char kClusterQuery[] =
    "\nquery q($id: ObjectID!) {\n    cluster(id: $id) {\n        ...clusterFields\n    }\n}\n";
constexpr char kCreateMutation[] =
    "\nmutation m($action: ClusterActionCreate!){\n    clusterCreate(action: $action){\n"
    "        ...clusterFields\n    }\n}\n";
constexpr char kTerminateMutation[] =
    "\nmutation m($action: ClusterActionTerminate!) {\n    clusterTerminate(action: $action) {\n"
    "        ...clusterFields\n    }\n}\n";
constexpr char kPauseMutation[] =
    "\nmutation m($input: ClusterPauseInput!) {\n    clusterPause(input: $input)\n}\n";
constexpr char kResumeMutation[] =
    "\nmutation m($input: ClusterResumeInput!) {\n    clusterResume(input: $input)\n}\n";

// The request body for a document (which holds no character to escape but
// newlines) and the variables' JSON text.
std::string Body(const std::string& doc, const std::string& variables) {
  std::string escaped;
  for (char c : doc) {
    if (c == '\n') {
      escaped += "\\n";
    } else {
      EXPECT_TRUE(c != '"' && c != '\\' && c != '<' && c != '>' && c != '&');
      escaped.push_back(c);
    }
  }
  return "{\"query\":\"" + escaped + "\",\"variables\":" + variables + "}\n";
}

util::ObjectID ID() {
  util::ObjectID id;
  EXPECT_TRUE(id.UnmarshalText(kID));
  return id;
}

constexpr char kClusterAnswer[] = R"({
  "clusterID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
  "name": "db-1",
  "ownerID": "3f2504e0-4f89-11d3-9a0c-0305e82c3399",
  "attributes": ["Bottomless"],
  "cell": {"cellID": "3f2504e0-4f89-11d3-9a0c-0305e82c3302", "region": "us-east-1"},
  "info": {"units": 2, "milliUnits": 2000},
  "version": {"semVer": "8.1.2"}
})";

class StateSVCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().set_keep_alive_max_count(100);
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      requests_.push_back(req);
      std::string data;
      if (req.body.find("organizations {") != std::string::npos) {
        data = R"({"organizations":[{"name":"acme","orgID":"3f2504e0-4f89-11d3-9a0c-0305e82c3310",
                   "projects":[{"projectID":"3f2504e0-4f89-11d3-9a0c-0305e82c3311","name":"p"}]}]})";
      } else if (req.body.find("clusters(") != std::string::npos) {
        data = std::string(R"({"clusters":[)") + kClusterAnswer + "]}";
      } else if (req.body.find("clusterPause(") != std::string::npos) {
        data = R"({"clusterPause":false})";
      } else if (req.body.find("clusterResume(") != std::string::npos) {
        data = R"({"clusterResume":true})";
      } else if (req.body.find("clusterCreate(") != std::string::npos) {
        data = std::string(R"({"clusterCreate":)") + kClusterAnswer + "}";
      } else if (req.body.find("clusterTerminate(") != std::string::npos) {
        data = std::string(R"({"clusterTerminate":)") + kClusterAnswer + "}";
      } else {
        data = std::string(R"({"cluster":)") + kClusterAnswer + "}";
      }
      res.set_content("{\"data\":" + data + "}", "application/json");
    });
    server_.Start();
  }

  const httplib::Request& Last() { return requests_.back(); }

  ScopedEnv no_proxy_{"HTTP_PROXY", nullptr}, no_proxy_lc_{"http_proxy", nullptr};
  FakeServer server_;
  std::vector<httplib::Request> requests_;
  Context ctx_ = Context::Background();
};

TEST_F(StateSVCTest, EachOperationSendsItsExactRequest) {
  auto svc = New(ctx_, server_.URL(), kKey);
  const std::string cluster_doc_vars = "{\"id\":\"" + std::string(kID) + "\"}";
  const std::string input_vars = "{\"input\":{\"clusterID\":\"" + std::string(kID) + "\"}}";

  auto orgs = svc->Organizations(ctx_);
  ASSERT_TRUE(orgs) << orgs.error().Text();
  ASSERT_EQ(orgs->size(), 1u);
  EXPECT_EQ((*orgs)[0].Name, "acme");
  EXPECT_EQ((*orgs)[0].OrgID.String(), "3f2504e0-4f89-11d3-9a0c-0305e82c3310");
  ASSERT_TRUE((*orgs)[0].Projects);
  EXPECT_EQ(Last().body, Body(kOrganizationsDoc, "null"));

  auto all = svc->ListClusters(ctx_, true);
  ASSERT_TRUE(all) << all.error().Text();
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].Name, "db-1");
  EXPECT_EQ((*all)[0].Info.Units, 2);
  EXPECT_EQ(Last().body,
            Body(std::string(kClusterFragments) + kClustersQuery, "{\"params\":null}"));

  ASSERT_TRUE(svc->ListClusters(ctx_, false));
  EXPECT_EQ(Last().body, Body(std::string(kClusterFragments) + kClustersQuery,
                              "{\"params\":{\"terminated\":false,\"projectID\":null}}"));

  auto one = svc->Cluster(ctx_, ID());
  ASSERT_TRUE(one) << one.error().Text();
  EXPECT_EQ(one->ClusterID.String(), kID);
  EXPECT_EQ(Last().body, Body(std::string(kClusterFragments) + kClusterQuery, cluster_doc_vars));

  graph::server::publicapi::ClusterActionCreate action;
  action.Name = "db <1>";
  action.ProjectID = ID();
  action.Units = 4;
  action.FirewallRanges = std::vector<std::string>{"10.0.0.0/8"};
  auto created = svc->CreateCluster(ctx_, action);
  ASSERT_TRUE(created) << created.error().Text();
  EXPECT_EQ(created->Name, "db-1");
  auto action_json = json::EncodeToString(action);
  ASSERT_TRUE(action_json);
  EXPECT_THAT(*action_json, HasSubstr("\"name\":\"db \\u003c1\\u003e\""));
  EXPECT_EQ(Last().body, Body(std::string(kClusterFragments) + kCreateMutation,
                              "{\"action\":" + *action_json + "}"));

  auto terminated = svc->TerminateCluster(ctx_, ID());
  ASSERT_TRUE(terminated) << terminated.error().Text();
  EXPECT_EQ(terminated->ClusterID.String(), kID);
  EXPECT_EQ(Last().body, Body(std::string(kClusterFragments) + kTerminateMutation,
                              "{\"action\":{\"clusterID\":\"" + std::string(kID) + "\"}}"));

  auto paused = svc->SuspendCluster(ctx_, ID());
  ASSERT_TRUE(paused) << paused.error().Text();
  EXPECT_FALSE(*paused);
  EXPECT_EQ(Last().body, Body(kPauseMutation, input_vars));

  auto resumed = svc->ResumeCluster(ctx_, ID());
  ASSERT_TRUE(resumed) << resumed.error().Text();
  EXPECT_TRUE(*resumed);
  EXPECT_EQ(Last().body, Body(kResumeMutation, input_vars));

  ASSERT_EQ(requests_.size(), 8u);
  std::set<int> ports, query_ports;
  std::size_t mutations = 0;
  for (const httplib::Request& r : requests_) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/public");
    EXPECT_EQ(r.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(r.get_header_value("Accept"), "application/json; charset=utf-8");
    EXPECT_EQ(r.get_header_value("Authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(r.get_header_value("User-Agent"), "");
    EXPECT_EQ(r.get_header_value("Host"), "127.0.0.1:" + std::to_string(server_.port()));
    EXPECT_EQ(r.get_header_value("Content-Length"), std::to_string(r.body.size()));
    EXPECT_FALSE(r.has_header("Accept-Encoding"));
    ports.insert(r.remote_port);
    if (r.body.find("mutation m(") != std::string::npos) {
      ++mutations;
    } else {
      query_ports.insert(r.remote_port);
    }
  }
  // A change is never sent on a kept connection, which the server may have
  // closed meanwhile; the queries share one.
  EXPECT_EQ(mutations, 4u);
  EXPECT_EQ(query_ports.size(), 1u) << "one connection serves the queries";
  EXPECT_EQ(ports.size(), 1u + mutations) << "each mutation on a new connection";
}

TEST_F(StateSVCTest, BaseURLIsUsedAsGiven) {
  auto svc = New(ctx_, server_.URL() + "/", kKey);
  ASSERT_TRUE(svc->SuspendCluster(ctx_, ID()));
  EXPECT_EQ(Last().target, "//public");
}

TEST(StateSVCFailureTest, ProblemsShowAtTheFirstCall) {
  ScopedEnv no_proxy("HTTPS_PROXY", nullptr), no_proxy_lc("https_proxy", nullptr);
  const Context ctx = Context::Background();
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"", "Post \"/public\": unsupported protocol scheme \"\""},
      {"not a url", "parse \"not a url/public\": invalid URL"},
      {"https://127.0.0.1:1", "Post \"https://127.0.0.1:1/public\": cannot connect to 127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    auto svc = New(ctx, c.url, kKey);
    ASSERT_NE(svc, nullptr);
    auto orgs = svc->Organizations(ctx);
    ASSERT_FALSE(orgs) << c.url;
    EXPECT_THAT(orgs.error().Text(), StartsWith(c.error)) << c.url;
    EXPECT_THAT(orgs.error().Text(), Not(HasSubstr(kKey)));
  }
}

TEST_F(StateSVCTest, ServiceErrorsComeBackAsTheyAre) {
  FakeServer failing;
  failing.server().Post(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":null,"errors":[{"message":"cluster not found"}]})",
                    "application/json");
  });
  failing.Start();
  auto svc = New(ctx_, failing.URL(), "");
  auto c = svc->Cluster(ctx_, ID());
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "graphql: cluster not found");
}

TEST(CLIFragmentExpanderTest, StoredTextsAreClosed) {
  const auto e = newCLIFragmentExpander();
  EXPECT_EQ(*e.Find("clusterFields"), kClusterFragments);
  EXPECT_THAT(*e.Find("organizationFields"),
              StartsWith("\nfragment cellFields on Cell {\n    cellID\n    region\n"));
  for (const char* single : {"projectFields", "clusterInfoFields", "cellFields", "versionFields"}) {
    EXPECT_THAT(*e.Find(single), Not(HasSubstr("...")));
  }
}

}  // namespace
}  // namespace calmora::cli::statesvc
