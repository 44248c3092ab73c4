#include "cli/root/scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cluster/commands.h"
#include "cli/config/env.h"
#include "cli/root/root.h"
#include "cli/statesvc/statesvc.h"

namespace calmora::cli::root {
namespace {

std::vector<std::string> Scrub(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  ScrubSecretArgs(static_cast<int>(argv.size()), argv.data());
  return args;
}

TEST(ScrubSecretArgs, HidesOnlyTheSecrets) {
  struct Case {
    std::vector<std::string> in, want;
  } cases[] = {
      {{"calmora", "--api-key=secret", "list-regions"},
       {"calmora", "--api-key=xxxxxx", "list-regions"}},
      {{"calmora", "list-regions", "--api-key", "k3y"},
       {"calmora", "list-regions", "--api-key", "xxx"}},
      {{"calmora", "create-cluster", "--cluster-password", "Pw1!", "--cluster-name", "n"},
       {"calmora", "create-cluster", "--cluster-password", "xxxx", "--cluster-name", "n"}},
      {{"calmora", "--cluster-password=Pw=1", "create-cluster"},
       {"calmora", "--cluster-password=xxxx", "create-cluster"}},
      // Every occurrence, in either form.
      {{"calmora", "--api-key", "a", "--api-key=b", "--cluster-password", "c"},
       {"calmora", "--api-key", "x", "--api-key=x", "--cluster-password", "x"}},
      // A value that looks like a flag is still a value, and so is the word
      // after it: whatever the parser makes of it, nothing secret stays.
      {{"calmora", "--api-key", "--cluster-password", "p"},
       {"calmora", "--api-key", "xxxxxxxxxxxxxxxxxx", "x"}},
      {{"calmora", "--api-key", "-"}, {"calmora", "--api-key", "x"}},
      // "--" may be the value of another flag ("--cluster-name --"), after
      // which the parser still reads flags.
      {{"calmora", "--cluster-name", "--", "--api-key", "v"},
       {"calmora", "--cluster-name", "--", "--api-key", "x"}},
      {{"calmora", "--api-key"}, {"calmora", "--api-key"}},
      {{"calmora", "--api-key="}, {"calmora", "--api-key="}},
      {{"calmora", "--api-keys", "v", "--cluster-password-x=v", "-api-key", "v"},
       {"calmora", "--api-keys", "v", "--cluster-password-x=v", "-api-key", "v"}},
      {{"calmora", "--state-service-url", "u", "--cluster-name=n"},
       {"calmora", "--state-service-url", "u", "--cluster-name=n"}},
      {{"--api-key=prog"}, {"--api-key=prog"}},  // the program name is never touched
      // A URL keeps all but its user and password.
      {{"calmora", "--state-service-url", "https://admin:S3cret@api.example:8443/x"},
       {"calmora", "--state-service-url", "https://xxxxxxxxxxxx@api.example:8443/x"}},
      {{"calmora", "--state-service-url=http://tok@127.0.0.1", "--api-key", "k"},
       {"calmora", "--state-service-url=http://xxx@127.0.0.1", "--api-key", "x"}},
      // Text that is no URL loses everything up to the last "@".
      {{"calmora", "--state-service-url", "http://u:p#w@h/@x"},
       {"calmora", "--state-service-url", "http://xxxxxxxx@x"}},
      {{"calmora", "--state-service-url", "u:pw@h"}, {"calmora", "--state-service-url", "xxxx@h"}},
      {{"calmora", "--state-service-url", "https://api.example/"},
       {"calmora", "--state-service-url", "https://api.example/"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Scrub(c.in), c.want) << c.in[1];
}

// The scrubber knows the secret flags by their long names alone: each must
// exist under that name, take a value and have no shorthand.
TEST(ScrubSecretArgs, KnowsEverySecretFlagOfTheTree) {
  config::Env env;
  auto root = Cmd(env, statesvc::New);
  root->AddCommand(cluster::CmdCreate(env));
  for (std::string_view name : kSecretFlags) {
    int found = 0;
    for (cmdline::Command* cmd : {root.get(), root->Commands().front()}) {
      for (cmdline::FlagSet* set : {&cmd->Flags(), &cmd->PersistentFlags()}) {
        const cmdline::Flag* flag = set->Lookup(name);
        if (flag == nullptr) continue;
        ++found;
        EXPECT_EQ(flag->shorthand, "") << name;
        EXPECT_EQ(flag->no_opt_def_val, "") << name;
      }
    }
    EXPECT_EQ(found, 1) << name;
  }
}

}  // namespace
}  // namespace calmora::cli::root
