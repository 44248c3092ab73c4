/*
 * Tests the subscription flag: exact plan names are read, near misses are refused with the text in
 * the message, and the value keeps the operations of the plan type it derives from.
 */
#include "cli/pflag/subscription.h"

#include <gtest/gtest.h>

#include <string>

namespace calmora::cli::pflag {
namespace {

namespace plan = graph::subscriptionplan;

TEST(SubscriptionFlag, ExactNamesOnly) {
  struct Case {
    std::string text;
    plan::Enum want;
  };
  const Case cases[] = {
      {"Unspecified", plan::Unspecified},         {"CloudFreeV1", plan::CloudFreeV1},
      {"CloudTrialV1", plan::CloudTrialV1},       {"CloudPOCV1", plan::CloudPOCV1},
      {"CloudStandardV1", plan::CloudStandardV1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from a held plan makes each accepted name, "Unspecified" included, replace
    // something, except where the case names CloudFreeV1 itself.
    Subscription s(plan::CloudFreeV1);
    ASSERT_TRUE(s.Set(c.text).has_value());
    EXPECT_EQ(s.Plan(), c.want);
    EXPECT_EQ(s.String(), c.text);
  }

  Subscription s;
  ASSERT_TRUE(s.Set("CloudPOCV1").has_value());
  // The lookup neither folds letter case nor trims blanks, and a number does not stand in for a
  // name.
  for (const char* bad : {"cloudstandardv1", "CloudStandardV1 ", "", "4"}) {
    SCOPED_TRACE(bad);
    const Status st = s.Set(bad);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), std::string(bad) + " does not belong to Enum values");
    EXPECT_EQ(s.Plan(), plan::CloudPOCV1);  // the refusal keeps the earlier plan
  }
  EXPECT_EQ(s.Type(), "SUBSCRIPTION");
  // The value is a plan and answers as one.
  EXPECT_EQ(s.ObjectID(), plan::CloudPOCV1.ObjectID());
  EXPECT_EQ(s.MarshalJSON(), "\"CloudPOCV1\"");
}

}  // namespace
}  // namespace calmora::cli::pflag
