// Choice of an HTTP proxy from the usual environment variables.
//
// HTTPS_PROXY serves https requests and HTTP_PROXY plain ones (the upper-case
// name wins over the lower-case one when both are set). NO_PROXY lists hosts
// reached directly: "*" for all, IP addresses, CIDR prefixes, and domain
// names, which match themselves and their subdomains ("example.com") or
// only their subdomains (".example.com"); any entry may carry a ":port".
// localhost and loopback addresses are always reached directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace calmora::http {

struct Proxy {
  std::string host;  // without brackets for IPv6
  int port = 0;
  std::string user;
  std::string password;
};

class ProxySettings {
 public:
  // Reads the environment.
  static ProxySettings FromEnvironment();

  ProxySettings(std::string http_proxy, std::string https_proxy, std::string no_proxy)
      : http_proxy_(std::move(http_proxy)),
        https_proxy_(std::move(https_proxy)),
        no_proxy_(std::move(no_proxy)) {}

  // The proxy for a request to `host` (no brackets) and `port`, or nullopt
  // for a direct connection. `https` selects which variable applies.
  Result<std::optional<Proxy>> For(bool https, std::string_view host, int port) const;

 private:
  bool Bypass(std::string_view host, int port) const;

  std::string http_proxy_;
  std::string https_proxy_;
  std::string no_proxy_;
};

}  // namespace calmora::http
