/*
 * Tests the CIDR list flag through its public calls: Set splits a text at commas and checks the
 * pieces, IPs gives the list or nothing, and String gives the text back. The two table tests take
 * a fresh flag for each case, while the last one runs several Set calls on one flag to follow its
 * state.
 */
#include "cli/pflag/cidr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calmora::cli::pflag {
namespace {

TEST(CIDRFlag, AcceptedListsKeepPiecesAsTyped) {
  struct Case {
    std::string text;
    std::vector<std::string> ips;
  };
  const Case cases[] = {
      {"", {}},
      {"10.0.0.0/8, 192.168.0.1/32", {"10.0.0.0/8", " 192.168.0.1/32"}},
      {"8.8.8.8/24", {"8.8.8.8/24"}},  // host bits may be set
      {" 10.0.0.0/8\t", {" 10.0.0.0/8\t"}},
      {"\u00a010.0.0.0/8\u3000", {"\u00a010.0.0.0/8\u3000"}},  // Unicode spaces trimmed too
      {"2001:db8::/32,::1/128,0.0.0.0/0", {"2001:db8::/32", "::1/128", "0.0.0.0/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CIDR f;
    ASSERT_TRUE(f.Set(c.text).has_value());
    ASSERT_TRUE(f.IPs().has_value());
    EXPECT_EQ(*f.IPs(), c.ips);
    EXPECT_EQ(f.String(), c.text);
  }
}

TEST(CIDRFlag, RefusedPieceIsNamedTrimmed) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"10.0.0.0/8,", "invalid CIDR address: "},
      {"10.0.0.0/8, ,10.0.0.0/8", "invalid CIDR address: "},
      {",", "invalid CIDR address: "},
      {"8.8.8.8", "invalid CIDR address: 8.8.8.8"},
      {"10.0.0.0/8, 10.0.0.0/33 ", "invalid CIDR address: 10.0.0.0/33"},
      {"::1/129", "invalid CIDR address: ::1/129"},
      {"10.0.0.0/-1", "invalid CIDR address: 10.0.0.0/-1"},
      {"10.0.0.256/8", "invalid CIDR address: 10.0.0.256/8"},
      {"fe80::1%eth0/64", "invalid CIDR address: fe80::1%eth0/64"},
      {"10.0.0.0/8;10.0.0.0/8", "invalid CIDR address: 10.0.0.0/8;10.0.0.0/8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CIDR f;
    const Status st = f.Set(c.text);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Text(), c.error);
    // A refusal on a fresh flag must leave the list absent, even when a valid piece came before
    // the bad one.
    EXPECT_FALSE(f.IPs().has_value());
  }
}

TEST(CIDRFlag, AbsentUntilSetAndRefusalKeepsEarlierList) {
  CIDR f;
  EXPECT_FALSE(f.IPs().has_value());
  EXPECT_EQ(f.String(), "");
  EXPECT_EQ(f.Type(), "CIDR");
  ASSERT_TRUE(f.Set("10.0.0.0/8").has_value());
  EXPECT_FALSE(f.Set("10.0.0.0/8,bad").has_value());
  EXPECT_EQ(*f.IPs(), std::vector<std::string>{"10.0.0.0/8"});
  // A later occurrence replaces the list, even with an empty one.
  ASSERT_TRUE(f.Set("").has_value());
  // A list without elements still counts as given, unlike the absent list at the top of this test.
  ASSERT_TRUE(f.IPs().has_value());
  EXPECT_TRUE(f.IPs()->empty());
}

}  // namespace
}  // namespace calmora::cli::pflag
