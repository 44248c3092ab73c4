#include "base/net.h"

#include <arpa/inet.h>
#include <fmt/core.h>
#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace calmora::net {

std::optional<IP> ParseIP(std::string_view text) {
  // The parser wants a terminated string; the longest address text is 45
  // characters, so anything much longer is no address at all, and a NUL
  // inside would cut the text short.
  constexpr std::size_t kMaxAddress = 64;
  if (text.size() > kMaxAddress || text.find('\0') != std::string_view::npos) return std::nullopt;
  char copy[kMaxAddress + 1] = {};
  text.copy(copy, text.size());
  IP ip;
  // An IPv6 address always has a colon; an IPv4 address never does.
  const bool v6 = text.find(':') != std::string_view::npos;
  if (inet_pton(v6 ? AF_INET6 : AF_INET, copy, ip.bytes.data()) != 1) return std::nullopt;
  ip.size = v6 ? 16 : 4;
  return ip;
}

std::optional<Prefix> ParseCIDR(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view length = text.substr(slash + 1);
  if (length.empty() || length.size() > 3) return std::nullopt;
  int bits = 0;
  for (const char c : length) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  const std::optional<IP> network = ParseIP(text.substr(0, slash));
  if (!network || bits > network->size * 8) return std::nullopt;
  return Prefix{*network, bits};
}

bool Contains(const Prefix& prefix, const IP& ip) {
  const IP& net = prefix.network;
  if (net.size == 0 || net.size != ip.size || prefix.bits < 0 || prefix.bits > net.size * 8) {
    return false;
  }
  const int whole = prefix.bits / 8;
  if (std::memcmp(net.bytes.data(), ip.bytes.data(), whole) != 0) return false;
  const int rest = prefix.bits % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (net.bytes[whole] & mask) == (ip.bytes[whole] & mask);
}

std::optional<int> ParsePort(std::string_view digits) {
  unsigned long number = 0;
  const char* end = digits.data() + digits.size();
  const auto [at, ec] = std::from_chars(digits.data(), end, number);
  if (ec != std::errc() || at != end || number < 1 || number > 65535) return std::nullopt;
  return static_cast<int>(number);
}

std::string HostPort(std::string_view host, int port) {
  if (host.find(':') != std::string_view::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

std::string BasicCredentials(std::string_view user, std::string_view password) {
  std::string plain;
  plain.reserve(user.size() + 1 + password.size());
  plain.append(user).append(1, ':').append(password);
  constexpr std::string_view kScheme = "Basic ";
  std::string out(kScheme.size() + (plain.size() + 2) / 3 * 4 + 1, '\0');
  std::memcpy(out.data(), kScheme.data(), kScheme.size());
  // The encoder counts in int: the text goes through in slices of whole
  // three-byte groups, each well inside that range.
  constexpr std::size_t kSlice = 3 << 20;
  std::size_t written = kScheme.size();
  for (std::size_t at = 0; at < plain.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, plain.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + written),
        reinterpret_cast<const unsigned char*>(plain.data() + at), static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

}  // namespace calmora::net
