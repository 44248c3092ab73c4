#include "base/http/netmodule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace calmora::http {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(NetModuleTest, CandidatesBesideTheProgramThenInstalledThenBuildTree) {
  EXPECT_THAT(NetModuleCandidates("/opt/x/bin/calmora", "/src/build", "/src/build/m.so"),
              ElementsAre("/opt/x/bin/libcalmora_net.so", "/opt/x/bin/../lib/calmora/libcalmora_net.so"));
  EXPECT_THAT(NetModuleCandidates("/src/build/tests/t", "/src/build", "/src/build/m.so"),
              ElementsAre("/src/build/tests/libcalmora_net.so",
                          "/src/build/tests/../lib/calmora/libcalmora_net.so", "/src/build/m.so"));
  // A sibling directory sharing the prefix is not the build tree.
  EXPECT_EQ(NetModuleCandidates("/src/build-other/t", "/src/build", "/src/build/m.so").size(), 2u);
  // Without a known program there is nowhere to look.
  EXPECT_TRUE(NetModuleCandidates("", "/src/build", "/src/build/m.so").empty());
  EXPECT_TRUE(NetModuleCandidates("calmora", "/src/build", "/src/build/m.so").empty());
}

TEST(NetModuleTest, FailuresToLoadAreErrors) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("calmora-netmodule-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "libcalmora_net.so").string();

  auto none = LoadNetModule({missing});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "cannot load the network module: no libcalmora_net.so beside the program");

  const std::string junk = (dir / "junk.so").string();
  FILE* f = std::fopen(junk.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a shared object\n", f);
  std::fclose(f);
  // The first candidate that exists is the one tried.
  auto bad = LoadNetModule({missing, junk});
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), HasSubstr("cannot load the network module \"" + junk + "\": "));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace calmora::http
