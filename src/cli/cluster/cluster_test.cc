/*
 * Checks the conversions between output texts and service values, first the state names and sizes
 * alone, then whole cluster and region records through JSON. The record tests decode a text, look
 * at the service values and encode again, so they cover both directions and the rules for leaving
 * out members.
 */
#include "cli/cluster/cluster.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/json/codec.h"

namespace calmora::cli::cluster {
namespace {

namespace cs = graph::clusterstate;

// Pausing and Paused are the two states whose shown names differ from the service's; the others
// stand for those that pass through under their own names.
TEST(State, UserFacingNamesBothWays) {
  struct Case {
    cs::ClusterState state;
    std::string text;
  } cases[] = {
      {cs::Pausing, "Suspending"}, {cs::Paused, "Suspended"},        {cs::Resuming, "Resuming"},
      {cs::Active, "Active"},      {cs::Unspecified, "Unspecified"}, {cs::Failed, "Failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stateToString(c.state), c.text);
    Result<cs::ClusterState> back = stringToState(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, c.state) << c.text;
  }
  // A number without a name still gives a text, so a state unknown to this program can be printed.
  EXPECT_EQ(stateToString(cs::ClusterState(42)), "ClusterState(42)");
  // The service's own names are read too.
  EXPECT_EQ(*stringToState("Paused"), cs::Paused);
  EXPECT_EQ(*stringToState("Pausing"), cs::Pausing);
  // Matching is exact: a wrong case, a trailing space or an empty text is refused, and the error
  // repeats the input unchanged.
  for (const char* bad : {"Deleted", "active", "suspended", "", "Active "}) {
    Result<cs::ClusterState> r = stringToState(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Text(), std::string(bad) + " does not belong to ClusterState values");
  }
}

// The zeros come from different places: "abc" and the empty text fail to parse, while "3e38" is a
// valid float whose thousandths, 3e41, are far beyond 2^63. "0.7" pins the truncation of a float
// just below 0.7.
TEST(StringToMilliUnits, ReadsLikeTheSizeFlagAndNeverFails) {
  struct Case {
    const char* text;
    std::int64_t milli;
  } cases[] = {
      {"0.25", 250},
      {"1.0", 1000},
      {"0.7", 699},
      {"4.0", 4000},
      {"abc", 0},
      {"", 0},
      {"-0.5", -500},
      {"1e3", 1000000},
      // No count of thousandths holds these; a conversion would be undefined.
      {"inf", 0},
      {"nan", 0},
      {"3e38", 0},
      {"-3e38", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(stringToMilliUnits(c.text), c.milli) << c.text;
}

TEST(ClusterRecord, ReadsBackWhatItWrites) {
  // The second range starts with a space on purpose: ranges are carried as they are, without
  // trimming. The two offsets differ from UTC so that a conversion to UTC would show.
  const std::string printed = R"({
    "name": "db",
    "clusterID": "0d000000-0000-4000-8000-000000000001",
    "region": {"regionID": "0c000000-0000-4000-8000-000000000003", "region": "Oregon", "provider": "GCP"},
    "size": "0.5",
    "state": "Suspended",
    "version": "8.1.2",
    "firewallRanges": ["10.0.0.0/8", " 1.2.3.4/32"],
    "createdAt": "2024-01-02T03:04:05.5+02:00",
    "expiresAt": "2030-01-01T00:00:00-05:00",
    "terminatedAt": "2031-01-01T00:00:00Z"
  })";
  Cluster c;
  ASSERT_TRUE(json::DecodeText(printed, c));
  EXPECT_EQ(c.Value.Name, "db");
  EXPECT_EQ(c.Value.Info.State, cs::Paused);
  EXPECT_EQ(c.Value.Info.MilliUnits, 500);
  ASSERT_TRUE(c.Value.Cell);
  EXPECT_EQ(c.Value.Cell->Region, "Oregon");
  EXPECT_EQ(c.Value.Cell->Provider, graph::cloudserviceprovider::GCP);
  ASSERT_TRUE(c.Value.Version);
  EXPECT_EQ(c.Value.Version->SemVer, "8.1.2");

  // Writing it again gives the same record, offsets as received.
  Result<std::string> again = json::EncodeToString(c);
  ASSERT_TRUE(again);
  Cluster twice;
  ASSERT_TRUE(json::DecodeText(*again, twice));
  // Compared with a second round trip and not with `printed`, whose spacing differs from the
  // encoder's. Equal texts show that writing and reading settle at once.
  EXPECT_EQ(*again, *json::EncodeToString(twice));
  EXPECT_NE(again->find(R"("createdAt":"2024-01-02T03:04:05.5+02:00")"), std::string::npos)
      << *again;
  EXPECT_NE(again->find(R"("firewallRanges":["10.0.0.0/8"," 1.2.3.4/32"])"), std::string::npos);

  // A minimal record reads back without the optional parts.
  Cluster bare;
  // The size is no number, yet the record is accepted: the size becomes 0 and is written back
  // below as "0.00".
  ASSERT_TRUE(json::DecodeText(
      R"({"name":"x","clusterID":"0d000000-0000-4000-8000-000000000001","size":"abc","state":"Active","createdAt":"2024-01-02T03:04:05Z"})",
      bare));
  EXPECT_FALSE(bare.Value.Cell);
  EXPECT_FALSE(bare.Value.Version);
  EXPECT_FALSE(bare.Value.ExpiresAt);
  EXPECT_FALSE(bare.Value.Info.FirewallRanges);
  EXPECT_EQ(bare.Value.Info.MilliUnits, 0);
  const std::string bare_text =
      R"({"name":"x","clusterID":"0d000000-0000-4000-8000-000000000001","size":"0.00","state":"Active","createdAt":"2024-01-02T03:04:05Z"})";
  EXPECT_EQ(*json::EncodeToString(bare), bare_text);
  // An empty list of ranges is left out as an absent one is; a version is
  // left out only when absent, not when its text is empty.
  bare.Value.Info.FirewallRanges.emplace();
  // `FirewallRanges` is now present but empty, and the text must not change.
  EXPECT_EQ(*json::EncodeToString(bare), bare_text);
  bare.Value.Version = stringToVersion("");
  EXPECT_NE(json::EncodeToString(bare)->find(R"("version":"")"), std::string::npos);
}

// `name` comes first in three of the inputs, so a reader that filled the target as it went would
// already have overwritten "kept" when the error turned up.
TEST(ClusterRecord, AFailedReadLeavesTheTargetAlone) {
  Cluster c;
  c.Value.Name = "kept";
  // The first input decodes well and fails only in the conversion of its state. The next two hold
  // an ID and a provider that cannot be read, and the last is not an object.
  for (const char* bad : {
           R"({"name":"x","state":"Deleted"})",
           R"({"name":"x","state":"Active","clusterID":"nope"})",
           R"({"name":"x","state":"Active","region":{"provider":"Mars"}})",
           R"([1,2])",
       }) {
    EXPECT_FALSE(json::DecodeText(bad, c)) << bad;
    EXPECT_EQ(c.Value.Name, "kept") << bad;
  }
  // The other members are missing too, yet the error that comes out is the one about the state.
  Status st = json::DecodeText(R"({"state":"Deleted"})", c);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "Deleted does not belong to ClusterState values");
}

TEST(RegionRecord, LeavesOutEmptyMembersAndReadsBack) {
  cell::Cell region;
  // A default region has no name and no known provider, so only the ID remains, printed even when
  // it is all zeros.
  EXPECT_EQ(*json::EncodeToString(region),
            R"({"regionID":"00000000-0000-0000-0000-000000000000"})");
  ASSERT_TRUE(json::DecodeText(
      R"({"regionID":"0c000000-0000-4000-8000-000000000003","region":"East","provider":"Azure"})",
      region));
  EXPECT_EQ(region.Value.Region, "East");
  EXPECT_EQ(region.Value.Provider, graph::cloudserviceprovider::Azure);
  EXPECT_EQ(
      *json::EncodeToString(region),
      R"({"regionID":"0c000000-0000-4000-8000-000000000003","region":"East","provider":"Azure"})");
}

}  // namespace
}  // namespace calmora::cli::cluster
