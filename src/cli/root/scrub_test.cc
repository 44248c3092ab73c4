#include "cli/root/scrub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calmora::cli::root {
namespace {

std::vector<std::string> Scrub(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  ScrubAPIKeyArgs(static_cast<int>(argv.size()), argv.data());
  return args;
}

TEST(ScrubAPIKeyArgs, HidesOnlyTheKey) {
  struct Case {
    std::vector<std::string> in, want;
  } cases[] = {
      {{"calmora", "--api-key=secret", "list-regions"},
       {"calmora", "--api-key=xxxxxx", "list-regions"}},
      {{"calmora", "list-regions", "--api-key", "k3y"},
       {"calmora", "list-regions", "--api-key", "xxx"}},
      {{"calmora", "--api-key"}, {"calmora", "--api-key"}},
      {{"calmora", "--api-key="}, {"calmora", "--api-key="}},
      {{"calmora", "--api-keys", "v"}, {"calmora", "--api-keys", "v"}},
      {{"calmora", "--", "--api-key", "v"}, {"calmora", "--", "--api-key", "v"}},
      {{"--api-key=prog"}, {"--api-key=prog"}},  // the program name is never touched
  };
  for (const auto& c : cases) EXPECT_EQ(Scrub(c.in), c.want);
}

}  // namespace
}  // namespace calmora::cli::root
