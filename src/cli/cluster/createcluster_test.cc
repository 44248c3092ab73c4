/*
 * Pins down the checks of create-cluster and their exact messages without a network or an `env`.
 * Most tests are tables that compare the text of a result with the expected one, so rewording a
 * message in the command breaks them. The flag checks go through real parsing, which shows how
 * parse errors and presence checks combine. generateCreateAction and the sending of the request
 * are not exercised here; the lookups they rest on are called directly.
 */
#include "cli/cluster/createcluster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline/flag.h"

namespace calmora::cli::cluster {
namespace {

// The message of a failed check, or "ok".
template <typename T>
std::string Outcome(const std::expected<T, Error>& r) {
  // Deducing T lets the same helper take a plain Status and a Result with a value; the value
  // itself is ignored.
  return r ? "ok" : r.error().Text();
}

// The rows sit on both sides of each limit: 4 and 5 bytes, 40 and 41. Five é pass as 10 bytes.
// `abcd` between two wide Unicode spaces is 10 bytes before trimming and 4 after, so it fails,
// which shows that trimming knows more than ASCII white space.
TEST(IsValidClusterName, CountsBytesOfTheTrimmedName) {
  struct Case {
    std::string name;
    std::string outcome;
  } cases[] = {
      {"", "the flag --cluster-name should be set"},
      {"   ", "the flag --cluster-name should contain non-whitespace characters"},
      {"\t\u00a0\u2003\u3000\n",
       "the flag --cluster-name should contain non-whitespace characters"},
      {"  abcd  ", "the flag --cluster-name must be at least 5 characters long"},
      {"  abcde  ", "ok"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", "ok"},  // five characters, ten bytes
      {"\u3000abcd\u2028", "the flag --cluster-name must be at least 5 characters long"},
      {std::string(40, 'x'), "ok"},
      {" " + std::string(40, 'x') + " ", "ok"},
      {std::string(41, 'x'), "the flag --cluster-name must be shorter than 40 characters"},
      // Bytes that are not UTF-8 are no white space.
      {"\xff\xff\xff\xff\xff", "ok"},
      {" \xff ", "the flag --cluster-name must be at least 5 characters long"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(isValidClusterName(c.name)), c.outcome) << c.name;
}

// Several rows break more than one rule, and the message shows which is tested first. `12345678!?`
// has neither case and is told about upper-case letters; `Ab1!xyz` meets every rule but length,
// with 7 bytes. The last row has two bytes that are not UTF-8: they count towards the length but
// not as letters.
TEST(IsValidPassword, RulesInOrder) {
  struct Case {
    std::string password;
    std::string outcome;
  } cases[] = {
      {"", "the flag --cluster-password should be set"},
      {"Ab1!xyz", "the flag --cluster-password must be at least 8 characters"},
      {"\u00c9\u00e9\u00e9ab", "ok"},  // 8 bytes in five characters, three of them not ASCII
      {"abcdefgh", "the flag --cluster-password must contain uppercase letters"},
      {"12345678!?", "the flag --cluster-password must contain uppercase letters"},
      {"ABCDEFGH", "the flag --cluster-password must contain lowercase letters"},
      {"ABCDEFG\u00e9", "ok"},
      {"\u00c9BCDEFGH", "the flag --cluster-password must contain lowercase letters"},
      {"AbCdEfGh", "the flag --cluster-password must contain a number or special character"},
      {"AbCdEfGh1", "ok"},
      {"AbCd EfGh", "ok"},
      {"\u0394\u03b4\u0394\u03b4", "ok"},  // Greek letters change case too
      {"abcdefg\xff\xfe", "the flag --cluster-password must contain uppercase letters"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outcome(isValidPassword(c.password)), c.outcome) << c.password;
  }
}

// Fixed values guard the exact format, since a changed hash would still look plausible. The second
// and third passwords differ only in case and must give different results.
TEST(HashPassword, DoubleSHA1InUpperCaseHex) {
  EXPECT_EQ(hashPassword("password"), "*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19");
  EXPECT_EQ(hashPassword("Wol9rWol9r"), "*C4D59CC99B24361BCECF1ACB556D0781BBE22F72");
  EXPECT_EQ(hashPassword("wOL9RwOL9R"), "*B6997C58BB08CB1E74961D45D06D0149C7B1728E");
  // For empty input only the shape is checked: 41 characters, and from index 1, past the star,
  // nothing but upper-case hexadecimal digits.
  const std::string empty = hashPassword("");
  EXPECT_EQ(empty.size(), 41u);
  EXPECT_EQ(empty.find_first_not_of("0123456789ABCDEF", 1), std::string::npos);
}

// Parses `args` as the command line of create-cluster would be parsed.
Status Check(const std::vector<std::string>& args) {
  // Declared before `flags`, which keeps pointing into it, so it is also destroyed after it.
  createClusterOptions options;
  cmdline::FlagSet flags;
  addCreateClusterFlags(flags, options);
  // A value that can't be parsed is reported here, before any check for missing flags gets a
  // chance.
  if (Status st = flags.Parse(args); !st) return st;
  return requiredFlagsAreSet(options, flags);
}

// Each failing row but the one with the empty region leaves out or spoils one flag while later
// ones may be wrong too, so the message proves the order. An empty region fails in the parser, as
// it is no identifier, whereas an empty `--ip-ranges=` is accepted.
TEST(RequiredFlagsAreSet, NameThenPasswordThenRegionThenRanges) {
  const std::string region = "0c000000-0000-4000-8000-000000000003";
  struct Case {
    std::vector<std::string> args;
    std::string outcome;
  } cases[] = {
      {{"--cluster-password", "x", "--region-id", region}, "the flag --cluster-name should be set"},
      {{"--cluster-name", "a", "--cluster-password", "x"},
       "the flag --cluster-name must be at least 5 characters long"},
      {{"--cluster-name", "abcde", "--region-id", region},
       "the flag --cluster-password should be set"},
      {{"--cluster-name", "abcde", "--cluster-password", "Wol9rWol9r", "--ip-ranges", "10.0.0.0/8"},
       "the flag --region-id should be set, run `calmora list-regions` to list the available "
       "regions and get their IDs"},
      {{"--cluster-name", "abcde", "--cluster-password", "Wol9rWol9r", "--region-id", region},
       "the flag --ip-ranges should be set (e.g., 192.168.0.1/32, \"\" to allow all the traffic, "
       "192.168.0.1/32,192.168.0.2/32 to allow multiple IP ranges)"},
      // Given empty, each flag still counts as given.
      {{"--cluster-name", "abcde", "--cluster-password", "Wol9rWol9r", "--region-id", "",
        "--ip-ranges", ""},
       "invalid argument \"\" for \"--region-id\" flag: uuid: incorrect UUID length: "},
      {{"--cluster-name", "abcde", "--cluster-password", "Wol9rWol9r", "--region-id", region,
        "--ip-ranges="},
       "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcome(Check(c.args)), c.outcome) << c.args[0];
}

graph::Cell Region(const std::string& id, bool bottomless) {
  graph::Cell c;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and so don't compile
  // in a function that returns one.
  EXPECT_TRUE(c.CellID.UnmarshalText(id));
  c.BottomlessEnabled = bottomless;
  return c;
}

TEST(GetCellByID, FirstMatchOfAllSixteenBytes) {
  // The identifiers differ only in their last digit, so a comparison that stopped early would pick
  // the wrong region. The last two are equal and can be told apart by the flag alone.
  const std::vector<graph::Cell> cells = {
      Region("0c000000-0000-4000-8000-000000000003", false),
      Region("0c000000-0000-4000-8000-000000000004", false),
      Region("0c000000-0000-4000-8000-000000000004", true),
  };
  calmora::util::ObjectID id;
  ASSERT_TRUE(id.UnmarshalText("0c000000-0000-4000-8000-000000000004"));
  Result<graph::Cell> found = getCellByID(cells, id);
  ASSERT_TRUE(found);
  // False belongs to the earlier of the two equal entries; a search that kept the last match would
  // give true.
  EXPECT_FALSE(found->BottomlessEnabled);
  ASSERT_TRUE(id.UnmarshalText("0c000000-0000-4000-8000-000000000005"));
  EXPECT_EQ(Outcome(getCellByID(cells, id)),
            "region with ID (0c000000-0000-4000-8000-000000000005) not found, run `calmora "
            "list-regions` to list the available regions and get their IDs");
  // An empty list together with a default identifier: the zero value matches nothing and is
  // printed in full, not as an empty string.
  EXPECT_EQ(Outcome(getCellByID({}, calmora::util::ObjectID())),
            "region with ID (00000000-0000-0000-0000-000000000000) not found, run `calmora "
            "list-regions` to list the available regions and get their IDs");
}

// Covers a missing list, an expired entry ahead of an active one, and a plan nobody holds. In the
// last row the wanted plan has expired while another is active: plan and expiry must hold for the
// same entry, so this fails.
TEST(CheckSubscription, NeedsAnUnexpiredSubscriptionOfThePlan) {
  namespace plan = graph::subscriptionplan;
  // A whole day on either side of now, so the time the test takes to run can't change a result.
  const Timestamp past = Timestamp::Now().Add(std::chrono::hours(-24));
  const Timestamp future = Timestamp::Now().Add(std::chrono::hours(24));
  // An empty `expired` stands for a subscription that doesn't end.
  auto sub = [](plan::Enum p, std::optional<Timestamp> expired) {
    graph::Subscription s;
    s.Plan = p;
    s.ExpiredAt = expired;
    return s;
  };
  struct Case {
    std::optional<std::vector<graph::Subscription>> subscriptions;
    plan::Enum wanted;
    bool ok;
  } cases[] = {
      {std::nullopt, plan::CloudStandardV1, false},
      {{{sub(plan::CloudStandardV1, past), sub(plan::CloudStandardV1, std::nullopt)}},
       plan::CloudStandardV1,
       true},
      {{{sub(plan::CloudStandardV1, past)}}, plan::CloudStandardV1, false},
      {{{sub(plan::CloudStandardV1, future)}}, plan::CloudStandardV1, true},
      {{{sub(plan::CloudStandardV1, std::nullopt)}}, plan::CloudTrialV1, false},
      {{{sub(plan::CloudTrialV1, past), sub(plan::CloudStandardV1, future)}},
       plan::CloudTrialV1,
       false},
  };
  graph::publicclient::Organization org;
  org.Name = "Acme";
  for (const Case& c : cases) {
    // One organization is reused, with its list replaced for each row, so the name in the message
    // stays the same and only the plan varies.
    org.Subscriptions = c.subscriptions;
    const Status st = checkSubscription(org, c.wanted);
    EXPECT_EQ(st.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(Outcome(st), "no active subscription (" + c.wanted.String() +
                                 ") found for the organization (Acme), contact support");
    }
  }
}

}  // namespace
}  // namespace calmora::cli::cluster
