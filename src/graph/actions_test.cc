// The service's rules for its action inputs, and the changes that actions
// make to a cluster and to its desired settings (Spec).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/status_testing.h"
#include "graph/cluster_actions.h"
#include "graph/models.h"
#include "graph/organization_actions.h"
#include "graph/server/public/cluster_action_create.h"
#include "graph/server/public/cluster_actions.h"
#include "graph/server/public/organization_actions.h"
#include "graph/server/public/project_actions.h"
#include "graph/server/public/subscription_actions.h"

namespace calmora::graph {
namespace {

using server::publicapi::ClusterActionCreate;
using server::publicapi::ClusterActionScale;
using server::publicapi::OrganizationActionCreate;
using server::publicapi::ProjectEditionUpdateInput;
using server::publicapi::SubscriptionUpgradeInput;
using ::testing::MatchesRegex;

// A non-zero identifier for cases where the identifier is not what is tested. A
// default-constructed util::ObjectID is the unset one, which the required-identifier rules refuse.
const util::ObjectID kSet =
    util::ObjectIDFromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8").value();

using test_support::ErrorText;

// The error text is `want`, or starts with it when `want` ends with "...".
void ExpectText(const Status& got, std::string_view want, std::string_view what) {
  const std::string text = ErrorText(got);
  // The prefix form is for texts with a tail that changes from run to run, such as the expiry
  // bound. An empty `want` takes the exact branch, so it demands an empty error text and does not
  // match everything as a prefix.
  if (want.ends_with("...")) {
    want.remove_suffix(3);
    EXPECT_TRUE(text.starts_with(want)) << what << ": " << text;
  } else {
    EXPECT_EQ(text, want) << what;
  }
}

// `n` counts copies, not bytes: Repeat("é", 255) is 255 characters in 510 bytes of UTF-8. The
// length cases rely on that difference. Zero or a negative `n` gives an empty string.
std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The baseline that passes the rules. A case changes just the fields it is about, so an unexpected
// text points at that change.
ClusterActionCreate ValidCreate() {
  ClusterActionCreate a;  // all-zero region and an Unspecified profile: never blank
  a.Name = "c1";
  a.FirewallRanges = std::vector<std::string>{"10.0.0.0/8", "::/0"};
  a.AdminHashedPassword = "*hash";
  return a;
}

// The name limit counts characters here: 255 two-byte ones pass though they take 510 bytes. Units
// = 0 counts as not given and skips the range check, while -1 and 65 fall outside 1 to 64.
TEST(ClusterActionCreateTest, Validate) {
  using Edit = std::function<void(ClusterActionCreate&)>;
  // Eleven entries are the fewest that give a two-digit index, which is needed to tell text order
  // from number order. Entry 2 has an octet above 255 and entry 10 a prefix longer than 32 bits;
  // the other nine are valid.
  std::vector<std::string> eleven(11, "192.168.0.0/16");
  eleven[2] = "300.1.1.1/8";
  eleven[10] = "10.0.0.0/33";
  // The "eleven ranges" edit holds a reference to the vector above, so that vector must outlive
  // the table. The other edits capture nothing.
  const struct {
    const char* what;
    Edit edit;
    const char* want;
  } cases[] = {
      {"valid", [](auto&) {}, ""},
      {"units 0 is blank", [](auto& a) { a.Units = 0; }, ""},
      {"units 64", [](auto& a) { a.Units = 64; }, ""},
      {"no firewall list", [](auto& a) { a.FirewallRanges.reset(); }, ""},
      {"255 characters of two bytes", [](auto& a) { a.Name = Repeat("é", 255); }, ""},
      {"empty name", [](auto& a) { a.Name = ""; }, "name: cannot be blank."},
      {"256 characters", [](auto& a) { a.Name = Repeat("n", 256); },
       "name: the length must be between 1 and 255."},
      {"units 65", [](auto& a) { a.Units = 65; }, "units: must be no greater than 64."},
      {"units -1", [](auto& a) { a.Units = -1; }, "units: must be no less than 1."},
      {"second range bad",
       [](auto& a) { a.FirewallRanges = std::vector<std::string>{"10.0.0.0/8", "x"}; },
       "firewallRanges: (1: invalid CIDR address: x.)."},
      // Inner keys are compared as text: "10" before "2".
      {"eleven ranges", [&](auto& a) { a.FirewallRanges = eleven; },
       "firewallRanges: (10: invalid CIDR address: 10.0.0.0/33; "
       "2: invalid CIDR address: 300.1.1.1/8.)."},
      {"two fields, listed by name",
       [](auto& a) {
         // Three fields fail at once, which shows that validation does not stop at the first. The
         // texts are joined with "; ", and one full stop closes the whole.
         a.Name = "";
         a.AdminHashedPassword = "";
         a.Units = 100;
       },
       "adminHashedPassword: cannot be blank; name: cannot be blank; units: must be no greater "
       "than 64."},
      {"a past expiry", [](auto& a) { a.ExpiresAt = Timestamp::Date(2000, 1, 1); },
       "expiresAt: must be no less than ..."},
      {"a future expiry",
       [](auto& a) { a.ExpiresAt = Timestamp::Now().Add(std::chrono::hours(1)); }, ""},
  };
  for (const auto& c : cases) {
    // A fresh action for each case keeps one edit from leaking into the next.
    ClusterActionCreate a = ValidCreate();
    c.edit(a);
    ExpectText(a.Validate(), c.want, c.what);
  }
}

// Exactly one of the two sizes must be given, and breaking that yields a sentence without a field
// name. For milli-units, 750 is refused as an unsupported small size, yet 2000 passes although the
// message does not list it. Units must be even and at most 64.
TEST(ClusterActionScaleTest, Validate) {
  const struct {
    // Being optional, a size of 0 differs from no size: Units 0 is given and fails as blank,
    // whereas ClusterActionCreate accepts Units = 0.
    std::optional<std::int64_t> units, milli;
    util::ObjectID id;
    const char* want;
  } cases[] = {
      {std::nullopt, std::nullopt, kSet, "should specify at least one of Units or MilliUnits"},
      {2, 2000, kSet, "cannot specify both Units and MilliUnits"},
      {std::nullopt, 750, kSet,
       "unsupported small milliUnit (750), supported small milliUnits: 250, 500, 1000"},
      {std::nullopt, 2000, kSet, ""},
      {std::nullopt, 500, util::ObjectID(), ""},  // an identifier is never blank
      {3, std::nullopt, kSet, "units: must be even number."},
      {2, std::nullopt, kSet, ""},
      {64, std::nullopt, kSet, ""},
      {66, std::nullopt, kSet, "units: must be no greater than 64."},
      {0, std::nullopt, kSet, "units: cannot be blank."},
      {-2, std::nullopt, kSet, "units: must be no less than 1."},
  };
  for (const auto& c : cases) {
    // The action is an aggregate filled by position, identifier first, unlike the order in the
    // case table. The two sizes have the same type, so swapping them would still compile.
    const ClusterActionScale a{c.id, c.units, c.milli};
    // In a failure message -99 marks an absent size; no case uses it as a value.
    EXPECT_EQ(ErrorText(a.Validate()), c.want)
        << c.units.value_or(-99) << " " << c.milli.value_or(-99);
  }
}

// The plan is checked before the email: with both wrong, the text speaks of the plan alone. The
// blank at the end of the plan texts is part of the message and must stay in the expected strings.
TEST(OrganizationActionCreateTest, Validate) {
  namespace plan = subscriptionplan;
  const struct {
    // Absent and empty are different inputs. An absent plan or email passes, while a present
    // Unspecified plan or a present "" is refused.
    std::optional<subscriptionplan::Enum> plan;
    std::optional<std::string> email;
    const char* want;
  } cases[] = {
      {std::nullopt, std::nullopt, ""},
      {plan::CloudFreeV1, "ops@example.com", ""},
      {plan::CloudTrialV1, std::nullopt, ""},
      {plan::CloudStandardV1, std::nullopt,
       "expected Plan field to be CloudFreeV1 or CloudTrialV1, got (CloudStandardV1) "},
      {plan::Unspecified, "not an address",
       "expected Plan field to be CloudFreeV1 or CloudTrialV1, got (Unspecified) "},
      {std::nullopt, "", "Contact email: cannot be blank."},
      {std::nullopt, "not an address", "Contact email: must be a valid email address."},
  };
  for (const auto& c : cases) {
    OrganizationActionCreate a;
    a.Plan = c.plan;
    a.ContactEmail = c.email;
    EXPECT_EQ(ErrorText(a.Validate()), c.want) << c.email.value_or("<absent>");
  }
}

// Plan stays absent in these actions, which is valid, so a failure can come from the email alone.
TEST(EmailRuleTest, MalformedAddressesAreRefused) {
  const char* const good[] = {"a@b", "first.last+tag@sub.example.co", "x_y@a-b.c"};
  // These are std::string because one address contains a NUL byte. As a C string it would end
  // there and become "a@b", which is a valid address.
  const std::string bad[] = {
      "@b.c",    "a@",       "a@@b.c",  "a b@c.d",  "a@b..c",  ".a@b.c",
      "a.@b.c",  "a..b@c.d", "a@-b.c",  "a@b-.c",   "a@b.c.",  "a@.b.c",
      "a@b_c.d", "a\n@b.c",  "<a>@b.c", "\xff@b.c", "a@b\xc3", std::string("a@b\0c", 5),
  };
  for (const char* e : good) {
    OrganizationActionCreate a;
    a.ContactEmail = e;
    EXPECT_TRUE(a.Validate()) << e;
  }
  for (const std::string& e : bad) {
    OrganizationActionCreate a;
    a.ContactEmail = e;
    EXPECT_EQ(ErrorText(a.Validate()), "Contact email: must be a valid email address.") << e;
  }
  OrganizationActionCreate a;
  // This address has 255 bytes in total, the next one 70. The second is short overall, so what
  // refuses it is the 65 bytes before the @.
  a.ContactEmail = std::string(250, 'a') + "@b.cd";
  EXPECT_FALSE(a.Validate());
  a.ContactEmail = std::string(65, 'a') + "@b.cd";
  EXPECT_FALSE(a.Validate());
}

// A wrong starting plan and an unsupported target give different texts: from CloudFreeV1 the
// message names the plan it expected, from CloudTrialV1 it names the pair. A plan number without a
// name still prints, as Enum(17), instead of breaking the message.
TEST(SubscriptionUpgradeInputTest, Validate) {
  namespace plan = subscriptionplan;
  const struct {
    subscriptionplan::Enum from, to;
    const char* revops;
    util::ObjectID project;
    const char* want;
  } cases[] = {
      {plan::CloudTrialV1, plan::CloudStandardV1, "acct-1", kSet, ""},
      {plan::CloudTrialV1, plan::CloudStandardV1, "", kSet, "revopsAccountID: cannot be blank."},
      {plan::CloudFreeV1, plan::CloudStandardV1, "acct-1", kSet,
       "Expected CloudTrialV1, got (CloudFreeV1)"},
      {plan::CloudTrialV1, plan::CloudPOCV1, "acct-1", kSet,
       "Subscription plan upgrade (from CloudTrialV1 to CloudPOCV1) is not supported"},
      {plan::CloudTrialV1, plan::CloudStandardV1, "acct-1", util::ObjectID(),
       "projectID: value (util::ObjectID) is not set."},
      {plan::CloudTrialV1, plan::Enum(17), "acct-1", kSet,
       "Subscription plan upgrade (from CloudTrialV1 to Enum(17)) is not supported"},
  };
  for (const auto& c : cases) {
    // Filled by position: project, from, to, account. The two plans share a type, so their order
    // matters and the compiler cannot check it.
    const SubscriptionUpgradeInput in{c.project, c.from, c.to, c.revops};
    EXPECT_EQ(ErrorText(in.Validate()), c.want) << c.from.String() << "->" << c.to.String();
  }
}

// Validate runs while the table is being built, and the table keeps just the resulting Status.
// That lets inputs of unrelated types share one loop. Where two fields fail, the expected text
// lists them by member name, so adminHashedPassword comes before clusterID.
TEST(SharedInputsTest, Validate) {
  const util::ObjectID zero;
  const struct {
    const char* what;
    Status got;
    const char* want;
  } cases[] = {
      {"edition set", ProjectEditionUpdateInput{kSet, edition::Unspecified, {}}.Validate(), ""},
      {"edition project", ProjectEditionUpdateInput{zero, edition::Premium, {}}.Validate(),
       "projectID: value (util::ObjectID) is not set."},
      {"terminate", ClusterActionTerminate{kSet}.Validate(), ""},
      {"terminate unset", ClusterActionTerminate{zero}.Validate(),
       "clusterID: value (util::ObjectID) is not set."},
      {"password", ClusterActionPassword{kSet, "h"}.Validate(), ""},
      {"password both", ClusterActionPassword{zero, ""}.Validate(),
       "adminHashedPassword: cannot be blank; clusterID: value (util::ObjectID) is not set."},
      {"metadata", ClusterActionMetadata{kSet, "n", clusterprofile::Unspecified}.Validate(), ""},
      {"metadata long name",
       ClusterActionMetadata{kSet, Repeat("n", 256), clusterprofile::Staging}.Validate(),
       "name: the length must be between 1 and 255."},
      {"expiration absent", ClusterActionExpiration{kSet, std::nullopt}.Validate(), ""},
      {"firewall",
       ClusterActionFirewall{kSet, std::vector<std::string>{"x", "1.2.3.4/32"}}.Validate(),
       "firewallRanges: (0: invalid CIDR address: x.)."},
      {"firewall empty", ClusterActionFirewall{kSet, std::vector<std::string>{}}.Validate(), ""},
      {"delete cert", ClusterActionDeleteCert{kSet, ""}.Validate(), "name: cannot be blank."},
      {"remove user", OrganizationActionRemoveUser{zero, kSet}.Validate(),
       "orgID: value (util::ObjectID) is not set."},
      {"remove user both", OrganizationActionRemoveUser{zero, zero}.Validate(),
       "orgID: value (util::ObjectID) is not set; userID: value (util::ObjectID) is not set."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.got), c.want) << c.what;

  // The bound in this text is not a fixed moment, so a pattern checks its shape: a year beginning
  // with 20, a time, a closing Z and the full stop.
  EXPECT_THAT(ErrorText(ClusterActionExpiration{kSet, Timestamp::Date(2001, 1, 1)}.Validate()),
              MatchesRegex("expiresAt: must be no less than 20[0-9-]+T.*Z\\."));
}

// Errors are ordered by the label shown, not by field position: "Contact email", "Name",
// "Organization ID". Absent name and email mean no change and pass. Unlike a cluster name, this
// name is limited in bytes, to 50.
TEST(OrganizationDetailsUpdateInputTest, ValidateByKey) {
  const struct {
    util::ObjectID org;
    std::optional<std::string> name, email;
    const char* want;
  } cases[] = {
      {kSet, std::nullopt, std::nullopt, ""},
      {kSet, std::string(50, 'n'), "a@b.c", ""},
      {kSet, "", std::nullopt, "Name: cannot be blank."},
      // Length in bytes: 26 two-byte characters are 52 bytes.
      {kSet, Repeat("é", 26), std::nullopt, "Name: the length must be between 1 and 50."},
      {util::ObjectID(), std::string(51, 'n'), "nope",
       "Contact email: must be a valid email address; Name: the length must be between 1 and 50; "
       "Organization ID: value (util::ObjectID) is not set."},
  };
  for (const auto& c : cases) {
    const OrganizationDetailsUpdateInput in{c.org, c.name, c.email};
    EXPECT_EQ(ErrorText(in.Validate()), c.want);
  }
}

TEST(ApplyTest, ActionsReturnChangedCopies) {
  Cluster c;
  c.Name = "old";
  c.Profile = clusterprofile::Production;
  c.ExpiresAt = Timestamp::Date(2030, 1, 1);

  // Reading the clock on both sides brackets the stamp that Apply sets, so no fake clock is
  // needed. The checks are negated to let equal readings pass.
  const Timestamp before = Timestamp::Now();
  const Cluster terminated = ClusterActionTerminate{kSet}.Apply(c);
  const Timestamp after = Timestamp::Now();
  ASSERT_TRUE(terminated.TerminatedAt.has_value());
  EXPECT_FALSE(terminated.TerminatedAt->Before(before));
  EXPECT_FALSE(terminated.TerminatedAt->After(after));
  EXPECT_FALSE(c.TerminatedAt.has_value());
  EXPECT_EQ(terminated.Name, "old");

  const Cluster renamed = ClusterActionMetadata{kSet, "new", clusterprofile::Staging}.Apply(c);
  EXPECT_EQ(renamed.Name, "new");
  EXPECT_EQ(renamed.Profile, clusterprofile::Staging);
  EXPECT_EQ(c.Name, "old");

  // An absent expiry clears the 2030 one instead of keeping it. The extra parentheses are needed
  // because the preprocessor would take the comma inside the braces as a separator of macro
  // arguments.
  EXPECT_FALSE((ClusterActionExpiration{kSet, std::nullopt}.Apply(c).ExpiresAt.has_value()));
  const Timestamp later = Timestamp::Date(2031, 6, 1, 0, 0, 0, 0, 3600);
  EXPECT_EQ((ClusterActionExpiration{kSet, later}.Apply(c).ExpiresAt), later);
  EXPECT_EQ(c.ExpiresAt, Timestamp::Date(2030, 1, 1));

  // From here the actions change the desired settings through ApplySpec, under the same rule: the
  // result is a copy and `spec` stays as it was.
  KelvoClusterSpec spec;
  spec.AdminHashedPassword = "*old";
  spec.LoadBalancerSourceRanges = std::vector<std::string>{"10.0.0.0/8"};
  KelvoClusterSpec with_password = ClusterActionPassword{kSet, "*new"}.ApplySpec(spec);
  EXPECT_EQ(with_password.AdminHashedPassword, "*new");
  EXPECT_EQ(with_password.LoadBalancerSourceRanges, spec.LoadBalancerSourceRanges);
  with_password.LoadBalancerSourceRanges->push_back("1.1.1.1/32");
  EXPECT_EQ(spec.LoadBalancerSourceRanges->size(), 1u);  // the copy has its own list
  EXPECT_EQ(spec.AdminHashedPassword, "*old");

  const KelvoClusterSpec opened =
      ClusterActionFirewall{kSet, std::vector<std::string>{"0.0.0.0/0"}}.ApplySpec(spec);
  EXPECT_EQ(opened.LoadBalancerSourceRanges, std::vector<std::string>{"0.0.0.0/0"});
  EXPECT_EQ(opened.AdminHashedPassword, "*old");
  // An absent list also takes effect: it removes the ranges from the spec.
  EXPECT_FALSE(
      (ClusterActionFirewall{kSet, std::nullopt}.ApplySpec(spec).LoadBalancerSourceRanges));
}

}  // namespace
}  // namespace calmora::graph
