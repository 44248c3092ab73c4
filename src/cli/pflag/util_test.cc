#include "cli/pflag/util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/pflag/size.h"
#include "cli/pflag/subscription.h"

namespace calmora::cli::pflag {
namespace {

TEST(ErrNotSet, Messages) {
  EXPECT_EQ(NewErrNotSet("cluster-id").Text(), "the flag --cluster-id should be set");
  EXPECT_EQ(NewErrNotSet("ip-ranges", SampleValue("192.168.0.1/32"),
                         SampleValue("\"\" to allow all the traffic"),
                         SampleValue("192.168.0.1/32,192.168.0.2/32 to allow multiple IP ranges"))
                .Text(),
            "the flag --ip-ranges should be set (e.g., 192.168.0.1/32, \"\" to allow all the "
            "traffic, 192.168.0.1/32,192.168.0.2/32 to allow multiple IP ranges)");
  EXPECT_EQ(NewErrNotSet("region-id", Suggestion("first hint"),
                         Suggestion("run `calmora list-regions` to list the available regions"))
                .Text(),
            "the flag --region-id should be set, run `calmora list-regions` to list the available "
            "regions");
  // Samples come before the hint whatever the order of the options.
  EXPECT_EQ(
      NewErrNotSet("size", Suggestion("see help"), SampleValue("0.25"), SampleValue("2")).Text(),
      "the flag --size should be set (e.g., 0.25, 2), see help");
  // An empty hint adds nothing.
  EXPECT_EQ(NewErrNotSet("size", Suggestion("x"), Suggestion("")).Text(),
            "the flag --size should be set");
}

std::vector<std::string> reports;

void Recording(bool condition, fmt::string_view format, fmt::format_args args) {
  if (!condition) reports.push_back(fmt::vformat(format, args));
}

TEST(WithDefault, ParsesTheDefaultIntoTheValue) {
  reports.clear();
  const util::InvariantHook previous = util::SetInvariantHook(Recording);

  Size size;
  EXPECT_EQ(&WithDefault(size, "0.25"), &size);
  EXPECT_EQ(size.String(), "0");
  EXPECT_EQ(size.CustomClusterSize(), graph::customclustersize::S00);

  Subscription plan;
  EXPECT_EQ(&WithDefault(plan, "CloudStandardV1"), &plan);
  EXPECT_EQ(plan.String(), "CloudStandardV1");
  EXPECT_TRUE(reports.empty());

  // A default that does not parse is reported, and the value stays at zero.
  Size bad;
  WithDefault(bad, "x");
  util::SetInvariantHook(previous);
  EXPECT_EQ(reports,
            std::vector<std::string>{
                "err == nil expected; got strconv.ParseFloat: parsing \"x\": invalid syntax"});
  EXPECT_EQ(bad.String(), "0");
  EXPECT_EQ(bad.CustomClusterSize(), graph::customclustersize::Unspecified);

  // The shipped hook ignores the failure.
  Subscription quiet;
  WithDefault(quiet, "nope");
  EXPECT_EQ(quiet.Plan(), graph::subscriptionplan::Unspecified);
}

}  // namespace
}  // namespace calmora::cli::pflag
