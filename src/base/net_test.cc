#include "base/net.h"

#include <gtest/gtest.h>

#include <string>

namespace calmora::net {
namespace {

TEST(NetTexts, Addresses) {
  struct Case {
    std::string text;
    int size;  // 0: refused
  };
  const Case cases[] = {
      {"127.0.0.1", 4},
      {"0.0.0.0", 4},
      {"255.255.255.255", 4},
      {"::", 16},
      {"::1", 16},
      {"2001:DB8::1", 16},
      {"::ffff:10.1.2.3", 16},
      {"", 0},
      {"300.1.1.1", 0},
      {"1.2.3", 0},
      {"01.2.3.4", 0},
      {"1.2.3.4.5", 0},
      {"10.0.0.0.0", 0},
      {"[::1]", 0},
      {"fe80::1%eth0", 0},
      {"1.2.3.4 ", 0},
      {std::string("1.2.3.4\0junk", 12), 0},
      {std::string(65, '1'), 0},
      {"name", 0},
  };
  for (const Case& c : cases) {
    const std::optional<IP> ip = ParseIP(c.text);
    EXPECT_EQ(ip ? ip->size : 0, c.size) << c.text;
    EXPECT_EQ(IsIPAddress(c.text), c.size != 0) << c.text;
  }
  // The empty view of no text at all (a null pointer, as an unset text gives).
  EXPECT_FALSE(ParseIP(std::string_view()));
  EXPECT_FALSE(ParseCIDR(std::string_view()));
  const std::optional<IP> v4 = ParseIP("10.1.2.3");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->bytes[0], 10);
  EXPECT_EQ(v4->bytes[3], 3);
  EXPECT_EQ(v4->bytes[4], 0);
  EXPECT_EQ(*ParseIP("2001:db8::1"), *ParseIP("2001:0DB8:0:0::1"));
  EXPECT_NE(*ParseIP("::a01:203"), *v4);  // same bytes at the end, other family
}

TEST(NetTexts, PrefixesAndWhatTheyContain) {
  struct Case {
    std::string cidr;
    std::string ip;
    bool parses;
    bool contains;
  };
  const Case cases[] = {
      {"10.0.0.0/8", "10.255.1.2", true, true},
      {"10.0.0.0/8", "11.0.0.0", true, false},
      {"8.8.8.8/24", "8.8.8.200", true, true},  // host bits may be set
      {"192.168.1.5/32", "192.168.1.5", true, true},
      {"192.168.1.5/32", "192.168.1.4", true, false},
      {"172.16.0.0/12", "172.31.255.255", true, true},
      {"172.16.0.0/12", "172.32.0.0", true, false},
      {"0.0.0.0/0", "1.2.3.4", true, true},
      {"0.0.0.0/0", "::1", true, false},
      {"::/0", "2001:db8::1", true, true},
      {"::/0", "1.2.3.4", true, false},
      {"fd00::/8", "fd12::1", true, true},
      {"fd00::/8", "fe00::1", true, false},
      {"2001:db8::/127", "2001:db8::1", true, true},
      {"2001:db8::/128", "2001:db8::1", true, false},
      {"10.0.0.0/008", "10.9.9.9", true, true},
      {"10.0.0.0/33", "", false, false},
      {"::/129", "", false, false},
      {"10.0.0.0/0008", "", false, false},
      {"10.0.0.0/-1", "", false, false},
      {"10.0.0.0/+8", "", false, false},
      {"10.0.0.0/", "", false, false},
      {"10.0.0.0", "", false, false},
      {"/0", "", false, false},
      {"name/0", "", false, false},
      {"[::]/0", "", false, false},
      {"10.0.0.0.0/0", "", false, false},
      {"10.0.0.0/8/8", "", false, false},
  };
  for (const Case& c : cases) {
    const std::optional<Prefix> p = ParseCIDR(c.cidr);
    EXPECT_EQ(p.has_value(), c.parses) << c.cidr;
    if (!p) continue;
    const std::optional<IP> ip = ParseIP(c.ip);
    ASSERT_TRUE(ip) << c.ip;
    EXPECT_EQ(Contains(*p, *ip), c.contains) << c.cidr << " " << c.ip;
  }
  // What is no address lies in no prefix, the whole range included.
  EXPECT_FALSE(Contains(*ParseCIDR("0.0.0.0/0"), IP{}));
  EXPECT_FALSE(Contains(Prefix{IP{}, 0}, IP{}));
}

TEST(NetTexts, PortsHostPortsAndURLChecks) {
  for (const auto& [text, port] :
       {std::pair{"1", 1}, {"443", 443}, {"65535", 65535}, {"00080", 80}}) {
    EXPECT_EQ(ParsePort(text), port) << text;
  }
  for (const char* text :
       {"", "0", "65536", "99999", "18446744073709551617", "-1", "+80", "8o", " 80", "80 "}) {
    EXPECT_FALSE(ParsePort(text)) << text;
  }
  EXPECT_EQ(HostPort("example.com", 443), "example.com:443");
  EXPECT_EQ(HostPort("10.0.0.1", 80), "10.0.0.1:80");
  EXPECT_EQ(HostPort("::1", 8080), "[::1]:8080");
  EXPECT_TRUE(PathFollowsAuthority(""));
  EXPECT_TRUE(PathFollowsAuthority("/graphql"));
  EXPECT_FALSE(PathFollowsAuthority("x/y"));
  EXPECT_TRUE(PercentEncodedHost("127.0.0.%31"));
  EXPECT_FALSE(PercentEncodedHost("127.0.0.1"));
}

TEST(NetTexts, BasicCredentials) {
  // RFC 4648's examples, each behind the separator.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Og=="},
      {"f", "OmY="},
      {"fo", "OmZv"},
      {"foo", "OmZvbw=="},
      {"foob", "OmZvb2I="},
      {"fooba", "OmZvb2Jh"},
      {"foobar", "OmZvb2Jhcg=="},
  };
  for (const auto& [password, encoded] : cases) {
    EXPECT_EQ(BasicCredentials("", password), "Basic " + encoded) << password;
  }
  EXPECT_EQ(BasicCredentials("u", "p"), "Basic dTpw");
  EXPECT_EQ(BasicCredentials("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // Longer than one slice of the encoder: the groups run on across it.
  std::string want = "Basic YWE6";
  for (int i = 0; i < (1 << 20); ++i) want += "YWFh";
  want += "YmM=";
  EXPECT_EQ(BasicCredentials("aa", std::string(3 << 20, 'a') + "bc"), want);
}

}  // namespace
}  // namespace calmora::net
