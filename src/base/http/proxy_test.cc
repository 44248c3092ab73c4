#include "base/http/proxy.h"

#include <gtest/gtest.h>

namespace calmora::http {
namespace {

TEST(ProxySettingsTest, ChoosesProxyPerSchemeAndNoProxyList) {
  const ProxySettings s("plain.proxy:3128", "http://u:p%40ss@secure.proxy:8080",
                        "internal.example, .corp.example,10.0.0.0/8,192.168.1.5,other.example:444,"
                        "[2001:db8::1]:443,FD00::/8");
  struct Case {
    bool https;
    std::string host;
    int port;
    std::string proxy;  // "" for a direct connection
  };
  const Case cases[] = {
      {false, "api.example", 80, "plain.proxy:3128"},
      {true, "api.example", 443, "secure.proxy:8080"},
      // Always direct.
      {true, "localhost", 443, ""},
      {true, "127.0.0.1", 443, ""},
      {true, "127.9.9.9", 443, ""},
      {true, "::1", 443, ""},
      // Domain names match themselves and their subdomains.
      {true, "internal.example", 443, ""},
      {true, "INTERNAL.example", 443, ""},
      {true, "a.b.internal.example", 443, ""},
      {true, "notinternal.example", 443, "secure.proxy:8080"},
      // A leading dot: subdomains only.
      {true, "x.corp.example", 443, ""},
      {true, "corp.example", 443, "secure.proxy:8080"},
      // Addresses and prefixes.
      {true, "10.1.2.3", 443, ""},
      {true, "11.1.2.3", 443, "secure.proxy:8080"},
      {true, "192.168.1.5", 443, ""},
      {true, "192.168.1.6", 443, "secure.proxy:8080"},
      {true, "fd12::1", 443, ""},
      // Entries with a port apply to that port only.
      {true, "other.example", 444, ""},
      {true, "other.example", 443, "secure.proxy:8080"},
      {true, "2001:db8::1", 443, ""},
      {true, "2001:db8::1", 8443, "secure.proxy:8080"},
  };
  for (const Case& c : cases) {
    auto p = s.For(c.https, c.host, c.port);
    ASSERT_TRUE(p) << c.host << ": " << p.error().Text();
    const std::string got = *p ? (*p)->host + ":" + std::to_string((*p)->port) : "";
    EXPECT_EQ(got, c.proxy) << c.host << ":" << c.port;
  }
  auto creds = s.For(true, "api.example", 443);
  ASSERT_TRUE(creds && *creds);
  EXPECT_EQ((*creds)->user, "u");
  EXPECT_EQ((*creds)->password, "p@ss");
}

TEST(ProxySettingsTest, StarAndEmptySettings) {
  EXPECT_FALSE(ProxySettings("p:1", "p:1", "*").For(true, "api.example", 443).value());
  EXPECT_FALSE(ProxySettings("", "", "").For(true, "api.example", 443).value());
  // A plain-only setting does not apply to https.
  EXPECT_FALSE(ProxySettings("p:1", "", "").For(true, "api.example", 443).value());
}

// A prefix entry whose network is no address names no host at all: not a
// named host (which has no address either), not an address of either kind.
// Whole-range prefixes of real networks still cover their own kind only.
TEST(ProxySettingsTest, PrefixEntriesMatchOnlyAddressesOfTheirNetwork) {
  struct Case {
    std::string no_proxy;
    std::string host;
    bool direct;
  };
  const Case cases[] = {
      {"name/0", "api.example", false},
      {"/0", "api.example", false},
      {"[::]/0", "api.example", false},
      {"10.0.0.0.0/0", "api.example", false},
      {"name/8", "api.example", false},
      {"/0", "10.1.2.3", false},
      {"name/0", "2001:db8::1", false},
      {"0.0.0.0/0", "api.example", false},
      {"0.0.0.0/0", "10.1.2.3", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"::/0", "api.example", false},
      {"::/0", "2001:db8::1", true},
      {"::/0", "10.1.2.3", false},
      // The prefix is read as CIDR notation, as everywhere else: one to three
      // digits, no sign.
      {"10.0.0.0/008", "10.1.2.3", true},
      {"10.0.0.0/0008", "10.1.2.3", false},
      {"0.0.0.0/-0", "10.1.2.3", false},
  };
  for (const Case& c : cases) {
    auto p = ProxySettings("", "p:1", c.no_proxy).For(true, c.host, 443);
    ASSERT_TRUE(p) << c.no_proxy;
    EXPECT_EQ(!*p, c.direct) << "NO_PROXY=" << c.no_proxy << " host " << c.host;
  }
}

// The proxy's address passes the checks of the service's own URL: one that
// would send the credentials elsewhere than written is refused.
TEST(ProxySettingsTest, UnusableProxySettingIsAnErrorWithoutItsCredentials) {
  struct Case {
    std::string setting, error;
  };
  const Case cases[] = {
      {"socks5://user:hunter2@p:1080", "proxy scheme socks5 is not supported"},
      {"http://user:hunter2@[bad/", "invalid proxy address in HTTPS_PROXY"},
      // 99999 and 65536 + 34463 fold onto 34463 in 16 bits.
      {"http://u:hunter2@127.0.0.1:99999", "(invalid port \"99999\")"},
      {"http://u:hunter2@127.0.0.1:65536", "(invalid port \"65536\")"},
      {"http://u:hunter2@127.0.0.1:0", "(invalid port \"0\")"},
      {"u:hunter2@127.0.0.1:18446744073709551617", "(invalid port \"18446744073709551617\")"},
      {"http://u:hunter2@[::1]:70000", "(invalid port \"70000\")"},
      {"http://u:hunter2@:3128", "(no host)"},
      {"http://u:hunter2@127.0.0.%31:3128", "(percent-encoded host \"127.0.0.%31\")"},
      {"http://u:hunter2@127.0.0.1:31x28/", "(invalid port or path)"},
  };
  for (const Case& c : cases) {
    auto p = ProxySettings("", c.setting, "").For(true, "api.example", 443);
    ASSERT_FALSE(p) << c.setting;
    EXPECT_NE(p.error().Text().find(c.error), std::string::npos) << p.error().Text();
    EXPECT_EQ(p.error().Text().find("hunter2"), std::string::npos) << p.error().Text();
  }
  // In range, leading zeros and all.
  for (const auto& [setting, port] : {std::pair{"http://p:65535", 65535},
                                      {"p:00080", 80},
                                      {"http://p:1/", 1},
                                      {"http://p:/", 80},
                                      {"p", 80}}) {
    auto p = ProxySettings("", setting, "").For(true, "api.example", 443);
    ASSERT_TRUE(p && *p) << setting;
    EXPECT_EQ((*p)->port, port) << setting;
  }
}

}  // namespace
}  // namespace calmora::http
