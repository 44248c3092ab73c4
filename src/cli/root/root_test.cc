/*
 * Tests the root's hook by running a small command tree against a fake client, without a network.
 * RunHook hands Cmd a creator that notes its arguments and returns a fakeStateSVC with the
 * organizations of the test. A test then reads Created for what the hook resolved and `env` for
 * what it stored. ScopedEnv sets the API key variable in all of them, as the developer's own key
 * would otherwise change the outcome.
 */
#include "cli/root/root.h"

#include <calmora/build_info.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/http/testing.h"
#include "cli/pflag/overridehelp.h"
#include "cli/version/version.h"

namespace calmora::cli::root {
namespace {

using http::testing::ScopedEnv;
namespace publicclient = graph::publicclient;

// Answers the organizations call with a fixed list; any other call is a
// fault of the hook.
class fakeStateSVC final : public statesvc::StateSVC {
 public:
  explicit fakeStateSVC(std::vector<publicclient::Organization> orgs) : orgs_(std::move(orgs)) {}

  // The unused calls return an error instead of crashing, so that one made by mistake in the hook
  // could surface as a failed run.
  Result<publicclient::Cluster> Cluster(const Context&, const calmora::util::ObjectID&) override {
    return Fail("unused");
  }
  Result<publicclient::Cluster> CreateCluster(
      const Context&, const graph::server::publicapi::ClusterActionCreate&) override {
    return Fail("unused");
  }
  Result<std::vector<publicclient::Cluster>> ListClusters(const Context&, bool) override {
    return Fail("unused");
  }
  Result<std::vector<publicclient::Organization>> Organizations(const Context&) override {
    // Returns a copy: the hook moves the first organization out of its result, which must not
    // empty the fake's own list.
    return orgs_;
  }
  Result<bool> ResumeCluster(const Context&, const calmora::util::ObjectID&) override {
    return Fail("unused");
  }
  Result<bool> SuspendCluster(const Context&, const calmora::util::ObjectID&) override {
    return Fail("unused");
  }
  Result<publicclient::Cluster> TerminateCluster(const Context&,
                                                 const calmora::util::ObjectID&) override {
    return Fail("unused");
  }

 private:
  std::vector<publicclient::Organization> orgs_;
};

// `calls` stays 0 when the hook stops before making a client, which is how the tests tell "did not
// connect" from "connected and failed".
struct Created {
  int calls = 0;
  // Strings rather than views, because the creator's arguments point into the flag options, which
  // are gone once RunHook returns and its tree is destroyed.
  std::string url, key;
};

// Runs `args` on a tree of the root, version and a command `service_name`
// (by default one that needs the service), with a creator that records what
// it was given.
Status RunHook(config::Env& env, Created& created, std::vector<publicclient::Organization> orgs,
               const std::vector<std::string>& args, std::string service_name = "service",
               bool service_offline = false) {
  calmora::Output out, err;
  env.Responder = responder::New(out);
  auto root =
      Cmd(env, [&created, orgs](const Context&, std::string_view url, std::string_view key) {
        // `created` is captured by reference to report back to the test, `orgs` by value to give
        // the client its own list.
        ++created.calls;
        created.url = url;
        created.key = key;
        return std::make_unique<fakeStateSVC>(orgs);
      });
  auto service = std::make_unique<cmdline::Command>(std::move(service_name));
  service->works_offline = service_offline;
  // Does nothing and succeeds, so a failure of a well-formed "service" line comes from the hook.
  service->run = [](cmdline::Command&, std::span<const std::string>) { return Ok(); };
  root->AddCommand(version::Cmd(env), std::move(service));
  pflag::OverrideHelp(*root);
  root->SetOutput(out, err);
  return root->Execute(args);
}

// Numbers the entries from 0: Org("first", 2, 3) has projects p0 and p1 and regions r0 to r2. A
// count of 0 gives a list that is present but empty, not a missing one.
publicclient::Organization Org(std::string name, int projects, int cells) {
  publicclient::Organization o;
  o.Name = std::move(name);
  o.Projects.emplace();
  for (int i = 0; i < projects; ++i) o.Projects->emplace_back().Name = "p" + std::to_string(i);
  o.Cells.emplace();
  for (int i = 0; i < cells; ++i) o.Cells->emplace_back().Region = "r" + std::to_string(i);
  return o;
}

// With neither flag nor variable for the URL the built-in default is used. Of two organizations
// the first is kept, with its first project p0 and all three of its cells.
TEST(PreRun, ResolvesTheURLAndStoresTheFirstOrganization) {
  ScopedEnv key("CALMORA_API_KEY", "env-key");
  ScopedEnv url("STATE_SERVICE_URL", nullptr);
  config::Env env;
  Created created;
  ASSERT_TRUE(RunHook(env, created, {Org("first", 2, 3), Org("second", 1, 1)}, {"service"}));
  EXPECT_EQ(created.calls, 1);
  EXPECT_EQ(created.url, calmora::build::kStateServiceURL);
  EXPECT_EQ(created.key, "env-key");
  EXPECT_EQ(env.Organization.Name, "first");
  EXPECT_EQ(env.Project.Name, "p0");
  // Asserted, not just expected, since the next line reads index 2.
  ASSERT_EQ(env.Cells.size(), 3u);
  EXPECT_EQ(env.Cells[2].Region, "r2");
  EXPECT_NE(env.StateSVC, nullptr);
}

// The spaces around the URL must survive, as the hook does not trim it. The key is given both ways
// here to show that the flag beats the variable.
TEST(PreRun, PassesTheURLUnchanged) {
  ScopedEnv key("CALMORA_API_KEY", "env-key");
  ScopedEnv url("STATE_SERVICE_URL", " http://elsewhere/ ");
  config::Env env;
  Created created;
  ASSERT_TRUE(RunHook(env, created, {Org("o", 1, 0)}, {"service", "--api-key", "flag-key"}));
  EXPECT_EQ(created.url, " http://elsewhere/ ");
  EXPECT_EQ(created.key, "flag-key");
}

// With no key set, a hook that went on would fail, so success together with 0 calls shows that it
// left early or was not reached. The empty line runs the root itself, which just prints its help.
TEST(PreRun, OfflineCommandsNeitherResolveNorConnect) {
  ScopedEnv key("CALMORA_API_KEY", nullptr);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"version"}, {}, {"help", "service"}, {"service", "--help"}}) {
    config::Env env;
    Created created;
    EXPECT_TRUE(RunHook(env, created, {}, args));
    EXPECT_EQ(created.calls, 0);
    EXPECT_EQ(env.StateSVC, nullptr);
  }
}

// The command's own setting decides, not its name.
TEST(PreRun, OfflineIsTheCommandsSettingNotItsName) {
  // A key is set so that the service command gets past the key check and reaches the creator.
  ScopedEnv key("CALMORA_API_KEY", "k");
  {
    config::Env env;
    Created created;
    EXPECT_TRUE(RunHook(env, created, {Org("o", 1, 0)}, {"help"}, "help"));
    EXPECT_EQ(created.calls, 1) << "a service command named help";
  }
  {
    config::Env env;
    Created created;
    // The empty organization list would make the connection check fail, so success shows that the
    // check was skipped.
    EXPECT_TRUE(RunHook(env, created, {}, {"local"}, "local", true));
    EXPECT_EQ(created.calls, 0) << "an offline command of any name";
  }
}

// The hook does not search for a usable organization: "full" has a project, yet the run fails on
// "empty". The organization is stored before the project check and the client after it, hence one
// is set and the other null.
TEST(PreRun, KeepsTheOrganizationButNoClientWhenItHasNoProject) {
  ScopedEnv key("CALMORA_API_KEY", "k");
  config::Env env;
  Created created;
  const Status st = RunHook(env, created, {Org("empty", 0, 1), Org("full", 1, 1)}, {"service"});
  ASSERT_FALSE(st);
  // Compares just the start, since the text in the parentheses comes from a helper shared with
  // other messages.
  EXPECT_TRUE(st.error().Text().starts_with("the API Key gives access to no projects ("));
  EXPECT_EQ(env.Organization.Name, "empty");
  EXPECT_EQ(env.StateSVC, nullptr);
}

}  // namespace
}  // namespace calmora::cli::root
