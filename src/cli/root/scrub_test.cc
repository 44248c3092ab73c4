#include "cli/root/scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  };
  for (const auto& c : cases) EXPECT_EQ(Scrub(c.in), c.want) << c.in[1];
}

}  // namespace
}  // namespace calmora::cli::root
