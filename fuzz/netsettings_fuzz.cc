// The network settings, as the transport takes them before any connection:
// the service URL and its checks, the proxy variables with NO_PROXY, and
// the header check that the API key passes through. Nothing is connected
// or resolved.
//
// Input: NUL-separated texts: the URL, HTTP_PROXY, HTTPS_PROXY, NO_PROXY,
// the API key and one more NO_PROXY entry.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/http/conn.h"
#include "base/http/proxy.h"
#include "base/http/target.h"
#include "base/http/transport.h"
#include "base/quote.h"
#include "fuzz/check.h"

namespace {

using namespace calmora::http;
using calmora::Result;
using calmora::fuzz::Check;

std::vector<std::string_view> Split(std::string_view in, std::size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    const std::size_t nul = in.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(in.substr(0, nul));
    in.remove_prefix(nul + 1);
  }
  out.push_back(in);
  out.resize(n);
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = calmora::LowerASCII(c);
  return out;
}

bool IsAddress(std::string_view text) {
  unsigned char buf[16];
  const std::string s(text);
  return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

// A password no message could hold by chance.
constexpr std::string_view kMarker = "Pw9zQmarker";

// `url` with its password replaced by kMarker, when its authority is plain
// to see (the text from the first colon after "scheme://" to the last "@",
// nothing between "//" and that "@" that could end the authority) and the
// password is of unreserved characters only, so that the replacement
// changes nothing else of how the text reads.
std::optional<std::string> Marked(std::string_view url) {
  if (url.find(kMarker) != std::string_view::npos) return std::nullopt;
  const std::size_t scheme_end = url.find("://");
  const std::size_t at = url.rfind('@');
  if (scheme_end == std::string_view::npos || scheme_end == 0 || at == std::string_view::npos ||
      at < scheme_end + 3 ||
      Lower(url.substr(0, scheme_end)).find_first_not_of("abcdefghijklmnopqrstuvwxyz") !=
          std::string::npos) {
    return std::nullopt;
  }
  const std::size_t from = scheme_end + 3;
  const std::string_view authority = url.substr(from, at - from);
  if (authority.find_first_of("/?#[]") != std::string_view::npos) return std::nullopt;
  const std::size_t colon = authority.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view password = authority.substr(colon + 1);
  if (password.empty() || Lower(password).find_first_not_of(
                              "abcdefghijklmnopqrstuvwxyz0123456789-._~") != std::string::npos) {
    return std::nullopt;
  }
  std::string out(url);
  out.replace(from + colon + 1, password.size(), kMarker);
  return out;
}

// The service URL: what its checks let through goes where it says.
std::optional<Target> CheckURL(std::string_view url) {
  const std::string op = "Post " + calmora::Quote(RedactURL(url));
  auto t = ParseTarget(url, op);
  if (!t) {
    if (const auto marked = Marked(url)) {
      auto again = ParseTarget(*marked, "Post " + calmora::Quote(RedactURL(*marked)));
      Check(again || again.error().Text().find(kMarker) == std::string::npos,
            "a refused URL's message hides its password");
    }
    return std::nullopt;
  }
  const std::string lower = Lower(url);
  Check(lower.starts_with(t->https ? "https://" : "http://"), "the scheme is http or https");
  Check(!t->host.empty(), "a URL has a host");
  Check(t->host_header.find('%') == std::string::npos, "no percent-encoded host");
  Check(url.find(t->host_header) != std::string_view::npos, "the Host field is as written");
  Check(!t->path.empty() && t->path.front() == '/', "the path begins with /");
  // The port as written after the host, or the scheme's.
  const std::string_view hp = t->host_header;
  const std::size_t colon = hp.rfind(':');
  const bool bracketed = !hp.empty() && hp.front() == '[';
  const bool has_port = colon != std::string_view::npos && (!bracketed || hp[colon - 1] == ']') &&
                        colon + 1 < hp.size();
  if (has_port) {
    unsigned long written = 0;
    for (const char c : hp.substr(colon + 1)) {
      Check(c >= '0' && c <= '9', "a port is digits");
      written = written > 100000 ? written : written * 10 + static_cast<unsigned long>(c - '0');
    }
    Check(written >= 1 && written <= 65535, "a port is in 1-65535");
    Check(static_cast<unsigned long>(t->port) == written, "the port is the one written");
  } else {
    Check(t->port == (t->https ? 443 : 80), "no port: the scheme's");
  }
  return *t;
}

// The proxy chosen for `host`, checked against the documented rules.
Result<std::optional<Proxy>> ChooseProxy(std::string_view http_proxy, std::string_view https_proxy,
                                         std::string_view no_proxy, bool https,
                                         const std::string& host, int port) {
  const ProxySettings settings{std::string(http_proxy), std::string(https_proxy),
                               std::string(no_proxy)};
  auto proxy = settings.For(https, host, port);
  const std::string_view setting = https ? https_proxy : http_proxy;
  if (setting.empty()) Check(proxy && !*proxy, "no proxy set: direct");
  const std::string lower = Lower(host);
  if (lower == "localhost" || lower.starts_with("127.") || lower == "::1") {
    if (IsAddress(host) || lower == "localhost") {
      Check(proxy && !*proxy, "localhost and loopback addresses: direct");
    }
  }
  if (!proxy) {
    const std::string text = proxy.error().Text();
    if (const auto marked = Marked(setting)) {
      const ProxySettings again{https ? std::string(http_proxy) : *marked,
                                https ? *marked : std::string(https_proxy), std::string(no_proxy)};
      auto refused = again.For(https, host, port);
      Check(refused || refused.error().Text().find(kMarker) == std::string::npos,
            "a refused proxy hides its password");
    }
    Check(text.find(https ? "HTTPS_PROXY" : "HTTP_PROXY") != std::string::npos ||
              text.starts_with("proxy scheme"),
          "a refused proxy names its variable or its scheme");
    return proxy;
  }
  if (*proxy) {
    Check(!(*proxy)->host.empty(), "a proxy has a host");
    Check((*proxy)->host.find('%') == std::string::npos, "no percent-encoded proxy host");
    Check((*proxy)->port >= 1 && (*proxy)->port <= 65535, "a proxy port is in 1-65535");
  }
  // NO_PROXY's entries, trimmed: "*", or the host itself (a name or
  // address without a port or a prefix), send it direct.
  std::string_view rest = no_proxy;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    // A host name or IPv4 address as the URL gives it.
    const bool plain =
        !host.empty() && host.front() != '.' &&
        lower.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos;
    if (entry == "*" || (plain && Lower(entry) == lower)) {
      Check(!*proxy, "a host NO_PROXY names: direct");
    }
  }
  return proxy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> in =
      Split(std::string_view(reinterpret_cast<const char*>(data), size), 6);
  const std::string_view url = in[0], http_proxy = in[1], https_proxy = in[2], no_proxy = in[3],
                         key = in[4], extra = in[5];

  // The service URL, then the proxy for where it leads; a URL that is no
  // URL still gives a host to ask about.
  const std::optional<Target> target = CheckURL(url);
  const bool https = target ? target->https : !url.empty() && (url[0] & 1) != 0;
  const std::string host = target ? target->host : std::string(url.substr(0, 64));
  const int port = target ? target->port : 443;
  auto proxy = ChooseProxy(http_proxy, https_proxy, no_proxy, https, host, port);

  // An entry more never sends a direct host through a proxy; and an entry
  // whose network is no address matches no host.
  const std::string more = std::string(no_proxy) + "," + std::string(extra);
  auto with_more = ChooseProxy(http_proxy, https_proxy, more, https, host, port);
  if (proxy && !*proxy) Check(with_more && !*with_more, "an entry more keeps direct hosts direct");
  std::string_view entry = extra;  // NO_PROXY's entries are read trimmed
  while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
  while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
  const std::size_t slash = entry.find('/');
  if (proxy && *proxy && slash != std::string_view::npos && entry.find(',') == std::string::npos &&
      !IsAddress(entry.substr(0, slash))) {
    Check(with_more && *with_more, "a prefix whose network is no address matches no host");
  }
  // A host's own address as a prefix of full length matches it.
  if (proxy && *proxy && IsAddress(host)) {
    const std::string self =
        std::string(no_proxy) + "," + host + (host.find(':') == std::string::npos ? "/32" : "/128");
    auto direct = ChooseProxy(http_proxy, https_proxy, self, https, host, port);
    Check(direct && !*direct, "an address matches its own full-length prefix");
  }

  // The API key goes out as "Authorization: Bearer KEY": refused exactly
  // when a control character (other than tab) could end the field early,
  // or the head would pass its limit.
  Headers headers;
  headers.Set("Authorization", "Bearer " + std::string(key));
  const std::size_t request_line = 64;
  const auto refused = CheckHeaders(headers, request_line);
  bool control = false;
  for (const char c : key) {
    const auto u = static_cast<unsigned char>(c);
    control = control || (u < 0x20 && u != '\t') || u == 0x7f;
  }
  const bool too_large =
      request_line + std::string_view("Authorization").size() + 7 + key.size() + 4 >
      conn::kRequestHeadLimit;
  Check(refused.has_value() == (control || too_large), "the key is refused only when unsafe");
  // Either way the message names the field, never the key.
  if (refused) {
    Check(refused->Text() == (control ? "invalid header field value for \"Authorization\""
                                      : conn::Exceeded(conn::Limit::kRequestHead, "")),
          "a refused key is named by its field or the head's size only");
  }
  return 0;
}
