/*
 * Pins down the contract of the text enumerations through PauseStatus and its siblings: exact
 * validity, the strict GraphQL input form and the unchecked JSON form. Both input forms write into
 * an existing value, so the cases look at the text left behind as well as at the outcome. The last
 * test covers how a pause status maps to a cluster state and to activity, where unknown text and
 * an absent status part ways.
 */
#include "graph/text_enum.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <optional>

#include "base/status_testing.h"
#include "graph/pause_status.h"
#include "graph/text_enums.h"

namespace calmora::graph {
namespace {

using util::Dynamic;

using test_support::OutcomeText;

// Matching is byte for byte: a different case, a trailing space, an empty text or a name from
// another enumeration all fail. Each enumeration has its own letter case, hence the lower-case
// "production" beside the upper-case "INVOICED".
TEST(TextEnum, ValidityIsExact) {
  struct Case {
    bool got, want;
  } cases[] = {
      {PauseStatus(PauseStatusPaused).IsValid(), true},
      {PauseStatus("paused").IsValid(), false},
      {PauseStatus("Paused ").IsValid(), false},
      {PauseStatus().IsValid(), false},
      {ClusterAttribute(ClusterAttributeBottomless).IsValid(), true},
      {ClusterAttribute("Paused").IsValid(), false},
      {ReleaseChannel("production").IsValid(), true},
      {ReleaseChannel("Production").IsValid(), false},
      {BookAccountType("INVOICED").IsValid(), true},
      {BookAccountType("Invoiced").IsValid(), false},
      {FeatureFlagID("CLIPreview").IsValid(), true},
      {InvoiceBundleSize("XXSmall").IsValid(), true},
      {CellDeployState("Disabled").IsValid(), true},
  };
  // The index is streamed because the two bools alone would not say which row failed.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

TEST(TextEnum, GraphQLInput) {
  struct Case {
    Dynamic in;
    std::string want_error, want_text;
  } cases[] = {
      {Dynamic::Text("Paused"), "<ok>", "Paused"},
      // An undefined name is refused, yet stays stored.
      {Dynamic::Text("Sleeping"), "Sleeping is not a valid PauseStatus", "Sleeping"},
      {Dynamic::Text(""), " is not a valid PauseStatus", ""},
      // Anything but a text is refused and changes nothing.
      {Dynamic::Bytes("Paused"), "enums must be strings", "Resumed"},
      {Dynamic::Int(1), "enums must be strings", "Resumed"},
      {Dynamic::Null(), "enums must be strings", "Resumed"},
  };
  for (const Case& c : cases) {
    // Starts from a value that no input contains, so a row that expects "Resumed" proves that the
    // text was left untouched.
    PauseStatus p = PauseStatusResumed;
    EXPECT_EQ(OutcomeText(p.UnmarshalGQL(c.in)), c.want_error) << c.in.KindName();
    EXPECT_EQ(p.String(), c.want_text);
  }
  ClusterAttribute a;
  EXPECT_EQ(OutcomeText(a.UnmarshalGQL(Dynamic::Text("bottomless"))),
            "bottomless is not a valid ClusterAttribute");

  std::string out;
  PauseStatus(PauseStatusPausing).MarshalGQL(out);
  EXPECT_EQ(out, "\"Pausing\"");
  // MarshalGQL appends to its argument, so without the clear the second result would follow
  // "Pausing".
  out.clear();
  PauseStatus("a\"b\n").MarshalGQL(out);
  EXPECT_EQ(out, R"("a\"b\n")");
}

// One value is carried through all the reads: the undefined name is accepted, then null and a
// number each have to leave it in place.
TEST(TextEnum, JSONIsPlainText) {
  PauseStatus p = PauseStatusPaused;
  ASSERT_TRUE(p.ReadJSON(boost::json::parse(R"("Sleeping")")));
  EXPECT_EQ(p.String(), "Sleeping");
  ASSERT_TRUE(p.ReadJSON(boost::json::parse("null")));
  EXPECT_EQ(p.String(), "Sleeping");
  EXPECT_EQ(OutcomeText(p.ReadJSON(boost::json::parse("1"))),
            "json: cannot unmarshal number into value of type PauseStatus");
  EXPECT_EQ(p.String(), "Sleeping");

  std::string out;
  // The writer appends to out, and the array gives the two values one enclosing document and shows
  // the comma between them.
  json::Writer w(out);
  w.BeginArray();
  p.WriteJSON(w);
  ClusterAttribute(ClusterAttributeBottomless).WriteJSON(w);
  w.EndArray();
  EXPECT_EQ(out, R"(["Sleeping","Bottomless"])");
}

// The two mappings differ for unknown text: "Sleeping" and the empty text give the cluster state
// Active, yet IsActive is false for them.
TEST(PauseStatus, ClusterStateAndActivity) {
  struct Case {
    std::optional<PauseStatus> status;
    clusterstate::ClusterState state;
    bool active;
  } cases[] = {
      {PauseStatus(PauseStatusPausing), clusterstate::Pausing, false},
      {PauseStatus(PauseStatusPaused), clusterstate::Paused, false},
      {PauseStatus(PauseStatusResuming), clusterstate::Resuming, true},
      {PauseStatus(PauseStatusResumed), clusterstate::Active, true},
      {PauseStatus(""), clusterstate::Active, false},
      {PauseStatus("Sleeping"), clusterstate::Active, false},
  };
  for (const Case& c : cases) {
    // Dereferences the optional, so every row must hold a status; the absent one is checked apart,
    // below.
    EXPECT_EQ(c.status->ClusterState(), c.state) << c.status->String();
    EXPECT_EQ(IsActive(c.status), c.active) << c.status->String();
  }
  // No status at all counts as active, unlike a status whose text is empty.
  EXPECT_TRUE(IsActive(std::nullopt));
}

}  // namespace
}  // namespace calmora::graph
