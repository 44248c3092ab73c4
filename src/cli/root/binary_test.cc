// Runs the built program as a user would: exit status and what lands on
// standard output and standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/root/entry.h"
#include "cli/root/testing.h"

namespace calmora::cli::root {
namespace {

using clitest::Process;
using clitest::Spawn;

TEST(Binary, ExitsZeroAndSplitsOutputLikeTheEntry) {
  const std::string binary = clitest::BinaryPath();
  ASSERT_FALSE(binary.empty()) << "run through ctest, which sets CALMORA_BINARY_DIR";
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;

  const std::vector<std::vector<std::string>> cases = {
      {}, {"version"}, {"foo"}, {"version", "--help=maybe"}, {"help", "nosuch"}, {"-h"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    calmora::cli::root::Run(args, out, err);
    const Process p = Spawn(binary, args);
    const std::string what = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(p.status, 0) << what;
    EXPECT_EQ(p.out, out.str()) << what;
    EXPECT_EQ(p.err, err.str()) << what;
  }
  // Only an unknown help topic reaches standard error.
  const Process topic = Spawn(binary, {"help", "nosuch"});
  EXPECT_EQ(topic.out, "");
  EXPECT_TRUE(topic.err.starts_with("Unknown help topic [`nosuch`]\nUsage:\n")) << topic.err;
  const Process fail = Spawn(binary, {"foo"});
  EXPECT_TRUE(fail.out.starts_with("{\n  \"status\": \"fail\"")) << fail.out;
  EXPECT_EQ(fail.err, "");
}

}  // namespace
}  // namespace calmora::cli::root
