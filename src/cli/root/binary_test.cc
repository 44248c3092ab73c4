// Runs the built program as a user would: exit status and what lands on
// standard output and standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/root/entry.h"

extern char** environ;

namespace calmora::cli::root {
namespace {

struct Process {
  int status = -1;
  std::string out, err;
};

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Process Spawn(const std::string& binary, const std::vector<std::string>& args) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("calmora_binary_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out_path = (dir / "out").string(), err_path = (dir / "err").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  Process p;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return p;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  p.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  p.out = ReadFile(out_path);
  p.err = ReadFile(err_path);
  std::filesystem::remove_all(dir);
  return p;
}

TEST(Binary, ExitsZeroAndSplitsOutputLikeTheEntry) {
  const char* build = std::getenv("CALMORA_BINARY_DIR");
  ASSERT_NE(build, nullptr) << "run through ctest, which sets CALMORA_BINARY_DIR";
  const std::string binary = std::string(build) + "/src/cli/calmora";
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
