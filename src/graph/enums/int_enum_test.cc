/*
 * Checks the shared enumeration code through the enumerations themselves. A typed suite first
 * sends each named value of each listed type through its written forms and back. Plain tests then
 * pin down what the round trip cannot show: names of undefined integers, exact error texts, and
 * what a failed read leaves behind. The last tests cover the extras that single enumerations add,
 * such as plan ids, the studio claim, the flag form of realms and the metric wrapper. Readers are
 * started from a value that differs from the expected one wherever an untouched value could pass
 * for a right result.
 */
#include "graph/enums/int_enum.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <limits>

#include "base/status_testing.h"
#include "graph/enums/cellkind.h"
#include "graph/enums/cellscalestate.h"
#include "graph/enums/cellvisibility.h"
#include "graph/enums/certificatestate.h"
#include "graph/enums/cloudserviceprovider.h"
#include "graph/enums/clusterkind.h"
#include "graph/enums/clusterprofile.h"
#include "graph/enums/clusterreporttype.h"
#include "graph/enums/clusterstate.h"
#include "graph/enums/customclustersize.h"
#include "graph/enums/edition.h"
#include "graph/enums/entitytype.h"
#include "graph/enums/invitationstate.h"
#include "graph/enums/jobkind.h"
#include "graph/enums/jobstatus.h"
#include "graph/enums/metric.h"
#include "graph/enums/notificationtype.h"
#include "graph/enums/quotakind.h"
#include "graph/enums/rbacaction.h"
#include "graph/enums/realm.h"
#include "graph/enums/subscriptionplan.h"
#include "graph/enums/usagemetrickind.h"

namespace calmora::graph {
namespace {

using clusterstate::ClusterState;
using entitytype::EntityType;
using util::Dynamic;

using test_support::OutcomeText;

// Every defined value goes through each form and back to itself.
template <class E>
class EveryEnumeration : public testing::Test {};
using AllEnums =
    testing::Types<subscriptionplan::Enum, ClusterState, cloudserviceprovider::CloudServiceProvider,
                   clusterprofile::ClusterProfile, customclustersize::CustomClusterSize,
                   cellkind::Enum, cellscalestate::CellScaleState, cellvisibility::CellVisibility,
                   certificatestate::CertificateState, clusterkind::Enum, clusterreporttype::Enum,
                   edition::Enum, invitationstate::InvitationState, jobkind::JobKind,
                   jobstatus::JobStatus, notificationtype::NotificationType, quotakind::Enum,
                   usagemetrickind::Enum, realm::Realm, rbacaction::Action, EntityType>;
// Runs the suite once for each type in AllEnums. An enumeration that is missing from that list is
// not covered by the round trip, so a new one has to be added there.
TYPED_TEST_SUITE(EveryEnumeration, AllEnums);

// Walks the type's own kEntries, so a name added to a table is tested without any change here.
TYPED_TEST(EveryEnumeration, RoundTripsEveryName) {
  using E = TypeParam;
  for (const enums::Entry& e : E::kEntries) {
    const E v(e.value);
    EXPECT_EQ(v.String(), e.name);
    EXPECT_TRUE(v.IsA());
    // The targets start at 99 and not at the default 0. Otherwise a reader that did nothing would
    // seem to have read the first entry, whose value is 0 in many tables.
    E text(99), json(99), value(99);
    ASSERT_TRUE(text.UnmarshalText(v.MarshalText())) << e.name;
    ASSERT_TRUE(json.UnmarshalJSON(v.MarshalJSON())) << e.name;
    ASSERT_TRUE(value.Scan(v.Value())) << e.name;
    EXPECT_EQ(text, v);
    EXPECT_EQ(json, v);
    EXPECT_EQ(value, v);
    // The GraphQL methods are constrained on kGraphQL, so for an enumeration that sets it to false
    // this block would not compile if it were instantiated.
    if constexpr (E::kGraphQL) {
      std::string gql;
      v.MarshalGQL(gql);
      EXPECT_EQ(gql, "\"" + std::string(e.name) + "\"");
      E back(99);
      ASSERT_TRUE(back.UnmarshalGQL(Dynamic::Text(std::string(e.name))));
      EXPECT_EQ(back, v);
    }
  }
  // Just past the last value has no name.
  const E past(E::kEntries.back().value + 1);
  // The value is one above the last row, which lies past all others only while a table's numbers
  // ascend. For EntityType the last is 20, so 21 must print as "EntityType(21)".
  EXPECT_FALSE(past.IsA());
  EXPECT_EQ(past.String(),
            std::string(E::kTypeName) + "(" + std::to_string(E::kEntries.back().value + 1) + ")");
}

// Holds when both calls are valid for T. Where kGraphQL is false, the requires clauses remove the
// two methods, the expressions become ill-formed, and the concept is false, with no compile error.
template <class T>
concept HasGraphQL = requires(T t, std::string out) {
  t.MarshalGQL(out);
  t.UnmarshalGQL(Dynamic());
};
// Tests both directions while compiling: a usual enumeration has the GraphQL methods, and one that
// opts out really lacks them.
static_assert(HasGraphQL<ClusterState> && !HasGraphQL<rbacaction::Action>);

// Covers integers with and without a name, in dense tables that are indexed and in EntityType's
// table, which is searched.
TEST(IntEnum, NamesOfValues) {
  // The lowest 64-bit integer must be turned away by the range check before it can serve as an
  // index, and must be printed with its sign and all its digits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string got, want;
  } cases[] = {
      {subscriptionplan::Enum(3).String(), "CloudPOCV1"},
      {subscriptionplan::Enum(5).String(), "Enum(5)"},
      {subscriptionplan::Enum(-1).String(), "Enum(-1)"},
      {ClusterState(9).String(), "ClusterState(9)"},
      {ClusterState(kMin).String(), "ClusterState(-9223372036854775808)"},
      {rbacaction::Action(5).String(), "Action(5)"},
      // EntityType skips 6.
      {EntityType(5).String(), "Cell"},
      {EntityType(6).String(), "EntityType(6)"},
      {EntityType(7).String(), "Cluster"},
      {EntityType(20).String(), "ServiceToken"},
      {EntityType().String(), "Unknown"},
      // These start at their first name, not at Unspecified.
      {clusterkind::Enum().String(), "V1"},
      {invitationstate::InvitationState().String(), "Pending"},
      {jobstatus::JobStatus().String(), "Pending"},
      {usagemetrickind::Enum().String(), "ClusterMilliUnits"},
      {realm::Realm().String(), "Unspecified"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

  // 6 is less than the 20 rows, so a table wrongly taken for dense would find a name for it: index
  // 6 holds "Cluster". This and the next line guard the search by value.
  EXPECT_FALSE(EntityType(6).IsAEntityType());
  EXPECT_TRUE(EntityType(7).IsAEntityType());
  EXPECT_FALSE(EntityType(-1).IsAEntityType());
  EXPECT_TRUE(ClusterState(8).IsAClusterState());
  EXPECT_FALSE(ClusterState(9).IsAClusterState());
  EXPECT_FALSE(subscriptionplan::Enum(kMin).IsAEnum());
  // Starts at Organization, so that the reset to Unknown can be seen below.
  EntityType gap(3);
  // The fallback form is output only. The reader does not take the number out of the parentheses
  // but looks up the whole text, finds no such name and fails.
  EXPECT_EQ(OutcomeText(gap.UnmarshalText("EntityType(6)")),
            "EntityType(6) does not belong to EntityType values");
  EXPECT_EQ(gap, entitytype::Unknown);
}

TEST(IntEnum, WrittenForms) {
  EXPECT_EQ(clusterstate::Active.MarshalJSON(), "\"Active\"");
  EXPECT_EQ(clusterstate::Active.MarshalText(), "Active");
  EXPECT_EQ(clusterstate::Active.Value(), Dynamic::Text("Active"));
  std::string out;
  json::Writer w(out);
  clusterstate::Active.WriteJSON(w);
  EXPECT_EQ(out, "\"Active\"");

  std::string gql;
  customclustersize::S0.MarshalGQL(gql);
  EXPECT_EQ(gql, "\"S0\"");

  // An undefined value is written as its fallback name, which reads back as
  // an error.
  std::string undefined;
  ClusterState(9).MarshalGQL(undefined);
  EXPECT_EQ(undefined, "\"ClusterState(9)\"");
  EXPECT_EQ(ClusterState(9).MarshalJSON(), "\"ClusterState(9)\"");
  std::string written;
  json::Writer ww(written);
  ClusterState(9).WriteJSON(ww);
  EXPECT_EQ(written, "\"ClusterState(9)\"");
  ClusterState back = clusterstate::Paused;
  EXPECT_EQ(OutcomeText(back.UnmarshalGQL(Dynamic::Text("ClusterState(9)"))),
            "ClusterState(9) does not belong to ClusterState values");
}

// What each reading operation reports, and what it leaves in the value.
TEST(IntEnum, FailureHandling) {
  // This overload of parse throws on malformed text, so it is given well-formed JSON only;
  // malformed input is tested through UnmarshalJSON. Some cases capture the lambda by reference,
  // so it has to outlive the loop that runs them.
  const auto json = [](const char* s) { return boost::json::parse(s); };
  // Each operation is applied to a value of Paused. In the last column Paused therefore means that
  // the value was left alone, Unspecified that it was reset to 0, and any other state that it was
  // read.
  struct Case {
    std::string what;
    // Gives the lambdas one common type, as some capture the parse helper and others capture
    // nothing.
    std::function<Status(ClusterState&)> op;
    std::string want_error;  // "<ok>" for success
    ClusterState want_value;
  } cases[] = {
      {"text hit", [](ClusterState& c) { return c.UnmarshalText("Failed"); }, "<ok>",
       clusterstate::Failed},
      {"text miss", [](ClusterState& c) { return c.UnmarshalText("active"); },
       "active does not belong to ClusterState values", clusterstate::Unspecified},
      {"text with blank", [](ClusterState& c) { return c.UnmarshalText("Active "); },
       "Active  does not belong to ClusterState values", clusterstate::Unspecified},
      {"json hit", [](ClusterState& c) { return c.UnmarshalJSON("\"Active\""); }, "<ok>",
       clusterstate::Active},
      {"json miss", [](ClusterState& c) { return c.UnmarshalJSON("\"active\""); },
       "active does not belong to ClusterState values", clusterstate::Unspecified},
      {"json null", [](ClusterState& c) { return c.UnmarshalJSON("null"); },
       " does not belong to ClusterState values", clusterstate::Unspecified},
      {"json number", [](ClusterState& c) { return c.UnmarshalJSON("3"); },
       "ClusterState should be a string, got 3", clusterstate::Paused},
      {"json object", [](ClusterState& c) { return c.UnmarshalJSON(R"({"a":1})"); },
       R"(ClusterState should be a string, got {"a":1})", clusterstate::Paused},
      {"json malformed", [](ClusterState& c) { return c.UnmarshalJSON("\"Act"); },
       "ClusterState should be a string, got \"Act", clusterstate::Paused},
      {"json value hit", [&](ClusterState& c) { return c.ReadJSON(json("\"Active\"")); }, "<ok>",
       clusterstate::Active},
      {"json value number", [&](ClusterState& c) { return c.ReadJSON(json("3")); },
       "ClusterState should be a string, got 3", clusterstate::Paused},
      {"json value list", [&](ClusterState& c) { return c.ReadJSON(json("[true]")); },
       "ClusterState should be a string, got [true]", clusterstate::Paused},
      {"json value null", [&](ClusterState& c) { return c.ReadJSON(json("null")); },
       " does not belong to ClusterState values", clusterstate::Unspecified},
      {"scan null", [](ClusterState& c) { return c.Scan(Dynamic::Null()); }, "<ok>",
       clusterstate::Paused},
      {"scan bytes", [](ClusterState& c) { return c.Scan(Dynamic::Bytes("Active")); }, "<ok>",
       clusterstate::Active},
      {"scan miss", [](ClusterState& c) { return c.Scan(Dynamic::Text("active")); },
       "active does not belong to ClusterState values", clusterstate::Paused},
      {"scan integer", [](ClusterState& c) { return c.Scan(Dynamic::Int(3)); },
       "value is not a byte slice", clusterstate::Paused},
      {"gql text", [](ClusterState& c) { return c.UnmarshalGQL(Dynamic::Text("Active")); }, "<ok>",
       clusterstate::Active},
      {"gql null", [](ClusterState& c) { return c.UnmarshalGQL(Dynamic::Null()); }, "<ok>",
       clusterstate::Paused},
      {"gql miss", [](ClusterState& c) { return c.UnmarshalGQL(Dynamic::Bytes("")); },
       " does not belong to ClusterState values", clusterstate::Paused},
      {"gql float", [](ClusterState& c) { return c.UnmarshalGQL(Dynamic::Float(3)); },
       "value is not a byte slice", clusterstate::Paused},
      {"gql list", [](ClusterState& c) { return c.UnmarshalGQL(Dynamic::MakeList({})); },
       "value is not a byte slice", clusterstate::Paused},
  };
  for (const Case& c : cases) {
    // A fresh value for each case, so that no case sees what an earlier one left.
    ClusterState v = clusterstate::Paused;
    EXPECT_EQ(OutcomeText(c.op(v)), c.want_error) << c.what;
    // Compares names and not numbers, so a mismatch is reported as, say, Paused against Active.
    EXPECT_EQ(v.String(), c.want_value.String()) << c.what;
  }
}

// The type in a message is kTypeName without its namespace, so a plan and any other class called
// Enum read alike, while rbacaction::Action says "Action".
TEST(IntEnum, MessagesNameTheType) {
  subscriptionplan::Enum plan = subscriptionplan::CloudFreeV1;
  EXPECT_EQ(OutcomeText(plan.UnmarshalJSON("3")), "Enum should be a string, got 3");
  EXPECT_EQ(OutcomeText(plan.UnmarshalText("Free")), "Free does not belong to Enum values");
  rbacaction::Action action;
  // The literal true is valid JSON, so it passes the parser and is refused for its kind, with the
  // same message that a number gets.
  EXPECT_EQ(OutcomeText(action.UnmarshalJSON("true")), "Action should be a string, got true");

  // A miss sets 0, which for these is a real value.
  clusterkind::Enum kind = clusterkind::V2;
  // Starting from V2 makes the reset visible: "V3" is not found, the value becomes 0, and 0 is V1.
  // A caller that ignored the Status would take this for a cluster of the first generation.
  EXPECT_FALSE(kind.UnmarshalText("V3"));
  EXPECT_EQ(kind, clusterkind::V1);
  invitationstate::InvitationState state = invitationstate::Revoked;
  // Fails on case alone: the name in the table is "Revoked".
  EXPECT_FALSE(state.UnmarshalText("revoked"));
  EXPECT_EQ(state, invitationstate::Pending);
}

// The ids are written out in full, so any change to how a plan's id is derived fails here. Enum(9)
// has no name and still gets an id that differs from the others, but no Salesforce name, like
// Unspecified.
TEST(SubscriptionPlan, IdentifiersAndSalesforceNames) {
  struct Case {
    subscriptionplan::Enum plan;
    const char* id;
    std::optional<std::string_view> salesforce;
  } cases[] = {
      {subscriptionplan::Unspecified, "202b38ca-e2cd-5846-ba27-bd18eb48b489", std::nullopt},
      {subscriptionplan::CloudFreeV1, "d0ea601d-885e-5b3b-bdb2-fd32ce84e763", "Free"},
      {subscriptionplan::CloudTrialV1, "9f81f29d-dfd0-5800-9276-ceebf0697bc4", "Trial"},
      {subscriptionplan::CloudPOCV1, "714bf362-9114-5b02-ab8a-b7a5fe58a722", "POC"},
      {subscriptionplan::CloudStandardV1, "f9e15b4b-2391-58b5-a97b-a8e90b3a6529", "Standard"},
      {subscriptionplan::Enum(9), "8088b93b-c3e6-545f-ba0a-de4692342cee", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plan.ObjectID().String(), c.id) << c.plan.String();
    // Two calls must agree, so an id drawn at random would fail.
    EXPECT_EQ(c.plan.ObjectID(), c.plan.ObjectID());
    EXPECT_EQ(subscriptionplan::SalesforceAPIName(c.plan), c.salesforce) << c.plan.String();
  }
}

// The integers 42 and -2 are no profiles at all. They reach the default branch of the switch and
// give "p", just as Production and Unspecified do.
TEST(ClusterProfile, StudioProfileClaim) {
  using clusterprofile::ClusterProfile;
  struct Case {
    ClusterProfile profile;
    std::string_view claim;
  } cases[] = {{clusterprofile::Development, "d"}, {clusterprofile::Staging, "s"},
               {clusterprofile::Production, "p"},  {clusterprofile::Unspecified, "p"},
               {ClusterProfile(42), "p"},          {ClusterProfile(-2), "p"}};
  for (const Case& c : cases)
    EXPECT_EQ(c.profile.StudioProfileClaim(), c.claim) << c.profile.String();
}

// Covers the command-line form of a realm, which differs from its text form: names are listed in
// lower case and matched whatever their case.
TEST(Realm, FlagForm) {
  EXPECT_EQ(realm::Realm::FlagValues(),
            (std::vector<std::string>{"unspecified", "system", "employee", "customer", "automation",
                                      "studio"}));
  // The errors show that the input is lowered before the lookup, since "Staff" comes back as
  // "staff". Blanks are not trimmed, so "Employee " with its trailing blank is refused.
  struct Case {
    std::string in, want_error;
    realm::Realm want;
  } cases[] = {
      {"EMPLOYEE", "<ok>", realm::Employee},
      {"studio", "<ok>", realm::Studio},
      {"Unspecified", "<ok>", realm::Unspecified},
      {"Staff", "staff does not belong to Realm values", realm::Customer},
      {"", " does not belong to Realm values", realm::Customer},
      {"Employee ", "employee  does not belong to Realm values", realm::Customer},
  };
  for (const Case& c : cases) {
    // No row reads Customer successfully, so a result of Customer means that the failed read left
    // the value alone, whereas a failed UnmarshalText would set 0.
    realm::Realm r = realm::Customer;
    EXPECT_EQ(OutcomeText(r.UnmarshalFlag(c.in)), c.want_error) << c.in;
    EXPECT_EQ(r, c.want) << c.in;
  }
  EXPECT_TRUE(realm::System.IsOneOf({realm::Employee, realm::System}));
  EXPECT_FALSE(realm::System.IsOneOf({realm::Employee, realm::Studio}));
  // An empty list holds no match, so the answer is false and not "no restriction".
  EXPECT_FALSE(realm::System.IsOneOf({}));
}

// ComputeUsage wraps an integer that is a usagemetrickind value, and its GraphQL form is the name
// of that kind.
TEST(Metric, ComputeUsageTravelsAsItsKind) {
  // Both the wrapper and the plain kind must satisfy the Metric concept; this is settled while
  // compiling.
  static_assert(metric::Metric<metric::ComputeUsage> && metric::Metric<usagemetrickind::Enum>);
  EXPECT_EQ(usagemetrickind::StorageBytes.Metric(), usagemetrickind::StorageBytes);
  // 2 is the number of ComputeMicroHour, as the next check shows.
  const metric::ComputeUsage usage(2);
  EXPECT_EQ(usage.Metric(), usagemetrickind::ComputeMicroHour);
  std::string out;
  usage.MarshalGQL(out);
  EXPECT_EQ(out, "\"ComputeMicroHour\"");

  // Starts at 1, so the 4 expected below can only come from reading "StorageBytes".
  metric::ComputeUsage read(1);
  ASSERT_TRUE(read.UnmarshalGQL(Dynamic::Text("StorageBytes")));
  EXPECT_EQ(read.Int(), 4);
  // The message says "Enum", the type name of the kind, because the name is looked up in the
  // kind's table.
  EXPECT_EQ(OutcomeText(read.UnmarshalGQL(Dynamic::Text("Bytes"))),
            "Bytes does not belong to Enum values");
  // An integer is refused by its type, even one that is a valid number for a kind: GraphQL input
  // has to be the name.
  EXPECT_EQ(OutcomeText(read.UnmarshalGQL(Dynamic::Int(1))), "value is not a byte slice");
  // Still the 4 read above, so neither of the two failures changed the value.
  EXPECT_EQ(read.Int(), 4);
}

}  // namespace
}  // namespace calmora::graph
