// Texts of the network, read and written one way for the whole program: IP
// addresses, CIDR prefixes, ports, the checks of a URL's host and
// authority, "[host]:port", and Basic credentials.
//
// The unit lives in base, beside ascii.h, because its two users sit on
// different floors: util's validation rules and the transport (base/http),
// which may use nothing but base, so base is the lowest layer both reach.
// It needs no URL or network library, only the C library's address parser
// and the crypto library's Base64.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace calmora::net {

// An IPv4 or IPv6 address in binary form; IPv4 fills the first 4 bytes,
// the rest stay zero.
struct IP {
  std::array<unsigned char, 16> bytes{};
  int size = 0;  // 4 or 16

  bool operator==(const IP&) const = default;
};

// An IPv4 address in dotted decimal (four numbers, no leading zeros) or an
// IPv6 address in any of its text forms, IPv4-embedded ones too; no zone,
// no brackets, nothing before or after.
std::optional<IP> ParseIP(std::string_view text);

inline bool IsIPAddress(std::string_view text) { return ParseIP(text).has_value(); }

// A CIDR prefix: an address, "/", and a prefix length of one to three
// decimal digits, at most 32 (IPv4) or 128 (IPv6). Bits below the prefix
// may be set.
struct Prefix {
  IP network;
  int bits = 0;
};

std::optional<Prefix> ParseCIDR(std::string_view text);

// Whether `ip` is an address of the prefix's family whose first `bits`
// bits are the network's.
bool Contains(const Prefix& prefix, const IP& ip);

// A port from its decimal digits, leading zeros allowed: 1 to 65535, read
// from the text itself (URL libraries keep the number in 16 bits, which
// would read 99999 as 34463).
std::optional<int> ParsePort(std::string_view digits);

// URL parsers also take "http://host:x/y" as the host "host", an empty
// port and the path "x/y", where a path after the authority must begin with
// "/". Such text is no URL; most often it holds a password with a character
// that should have been escaped ("http://user:pa#ss@host").
constexpr bool PathFollowsAuthority(std::string_view encoded_path) {
  return encoded_path.empty() || encoded_path.front() == '/';
}

// A host written with percent escapes is refused, not decoded: decoding
// would make the name the resolver sees differ from the one written (and
// from the Host field): "127.0.0.%31" is 127.0.0.1.
constexpr bool PercentEncodedHost(std::string_view encoded_host) {
  return encoded_host.find('%') != std::string_view::npos;
}

// "host:port", the host in brackets when it has a colon (an IPv6 address).
std::string HostPort(std::string_view host, int port);

// The value of an Authorization or Proxy-Authorization field for the Basic
// scheme: "Basic " and the Base64 (RFC 4648, with padding) of
// "user:password".
std::string BasicCredentials(std::string_view user, std::string_view password);

}  // namespace calmora::net
