/*
 * Installs a recording hook, reports through Invariant and checks which messages arrive.
 */
#include "util/invariant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calmora::util {
namespace {

std::vector<std::string> reports;

void Recording(bool condition, fmt::string_view format, fmt::format_args args) {
  if (!condition) reports.push_back(fmt::vformat(format, args));
}

TEST(Invariant, InstalledHookSeesConditionAndFormattedMessage) {
  reports.clear();
  const InvariantHook previous = SetInvariantHook(Recording);
  // Holds only while no earlier test in the same process has left another hook installed.
  EXPECT_EQ(previous, &ProdInvariant);
  Invariant(true, "holds {}", 1);
  Invariant(false, "broken {} of {}", 2, std::string("three"));
  // The report after this must go to the old hook, so exactly one message is expected.
  SetInvariantHook(previous);
  Invariant(false, "after restore");
  EXPECT_EQ(reports, std::vector<std::string>{"broken 2 of three"});
}

}  // namespace
}  // namespace calmora::util
