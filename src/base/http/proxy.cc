#include "base/http/proxy.h"

#include <array>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/ascii.h"
#include "base/net.h"
#include "base/quote.h"

namespace calmora::http {

namespace {

std::string Env(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsLoopback(const net::IP& ip) {
  if (ip.size == 4) return ip.bytes[0] == 127;
  if (ip.size != 16) return false;
  static constexpr std::array<unsigned char, 16> kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 0, 0, 0, 0, 1};
  if (ip.bytes == kV6Loopback) return true;
  // ::ffff:127.x.x.x
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(ip.bytes.data(), kMapped, 12) == 0 && ip.bytes[12] == 127;
}

// Splits "host:port" and "[v6]:port"; a bare IPv6 address keeps its colons.
void SplitEntry(std::string_view entry, std::string_view& host, int& port) {
  host = entry;
  port = 0;
  std::string_view port_text;
  if (!entry.empty() && entry.front() == '[') {
    const auto close = entry.find(']');
    if (close == std::string_view::npos) return;
    host = entry.substr(1, close - 1);
    if (close + 1 < entry.size() && entry[close + 1] == ':') port_text = entry.substr(close + 2);
  } else if (const auto colon = entry.find(':');
             colon != std::string_view::npos &&
             entry.find(':', colon + 1) == std::string_view::npos) {
    host = entry.substr(0, colon);
    port_text = entry.substr(colon + 1);
  }
  if (!port_text.empty()) {
    int p = 0;
    const auto r = std::from_chars(port_text.data(), port_text.data() + port_text.size(), p);
    if (r.ec == std::errc() && r.ptr == port_text.data() + port_text.size()) port = p;
  }
}

}  // namespace

ProxySettings ProxySettings::FromEnvironment() {
  return ProxySettings(Env("HTTP_PROXY", "http_proxy"), Env("HTTPS_PROXY", "https_proxy"),
                       Env("NO_PROXY", "no_proxy"));
}

bool ProxySettings::Bypass(std::string_view host_in, int port) const {
  const std::string host = LowerASCII(host_in);
  // A named host has no address: no address entry or prefix matches it.
  const net::IP host_ip = net::ParseIP(host).value_or(net::IP{});
  if (host == "localhost" || IsLoopback(host_ip)) return true;

  std::string_view rest = no_proxy_;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view raw = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (raw.empty()) continue;
    const std::string entry_lower = LowerASCII(raw);
    std::string_view entry = entry_lower;
    if (entry == "*") return true;

    if (entry.find('/') != std::string_view::npos) {
      const std::optional<net::Prefix> prefix = net::ParseCIDR(entry);
      if (prefix && net::Contains(*prefix, host_ip)) return true;
      continue;
    }

    std::string_view entry_host;
    int entry_port = 0;
    SplitEntry(entry, entry_host, entry_port);
    if (entry_port != 0 && entry_port != port) continue;

    if (const std::optional<net::IP> ip = net::ParseIP(entry_host)) {
      if (*ip == host_ip) return true;
      continue;
    }
    if (entry_host.starts_with("*.")) entry_host.remove_prefix(1);
    if (entry_host.starts_with(".")) {
      if (host.size() > entry_host.size() && std::string_view(host).ends_with(entry_host)) {
        return true;
      }
      continue;
    }
    if (host == entry_host) return true;
    if (host.size() > entry_host.size() && std::string_view(host).ends_with(entry_host) &&
        host[host.size() - entry_host.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

Result<std::optional<Proxy>> ProxySettings::For(bool https, std::string_view host, int port) const {
  const std::string& setting = https ? https_proxy_ : http_proxy_;
  if (setting.empty() || Bypass(host, port)) return std::nullopt;

  std::string text = setting;
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto parsed = boost::urls::parse_absolute_uri(text);
  if (!parsed) {
    // The setting may hold credentials, so only its shape is reported.
    return Fail(Errorf("invalid proxy address in {} ({})", https ? "HTTPS_PROXY" : "HTTP_PROXY",
                       parsed.error().message()));
  }
  const boost::urls::url_view u = *parsed;
  if (LowerASCII(u.scheme()) != "http") {
    return Fail(
        Errorf("proxy scheme {} is not supported (use an http:// proxy)", LowerASCII(u.scheme())));
  }
  // The checks of the service's own URL, for the same reasons: whatever
  // would take the credentials elsewhere than written is refused before
  // any connection.
  const auto invalid = [&](const std::string& why) {
    return Fail(
        Errorf("invalid proxy address in {} ({})", https ? "HTTPS_PROXY" : "HTTP_PROXY", why));
  };
  // "http://u:p@host:x/" parses with the path "x/": no URL.
  if (!net::PathFollowsAuthority(u.encoded_path())) return invalid("invalid port or path");
  if (u.encoded_host().empty()) return invalid("no host");
  if (net::PercentEncodedHost(u.encoded_host())) {
    return invalid(fmt::format("percent-encoded host {}", Quote(u.encoded_host())));
  }
  Proxy proxy;
  proxy.host = u.host_address();
  proxy.port = 80;
  if (u.has_port() && !u.port().empty()) {
    const std::optional<int> port = net::ParsePort(u.port());
    if (!port) return invalid(fmt::format("invalid port {}", Quote(u.port())));
    proxy.port = *port;
  }
  if (u.has_userinfo()) {
    proxy.user = u.user();
    proxy.password = u.password();
  }
  return proxy;
}

}  // namespace calmora::http
