// One connection to one origin, carrying one exchange at a time.
//
// This is the part of the transport that touches sockets, TLS and the HTTP
// parser; it lives in the conn*.cc files alone (conn_internal.h lists them),
// so no other file compiles the heavy network headers. The transport
// (transport.cc) keeps every decision: targets, proxies, time limits,
// contexts and error texts. A connection reports what went wrong as an
// Outcome, never as an exception.
//
// Nothing of the TLS library is touched until the first https connection
// is opened.
#pragma once

#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/proxy.h"

namespace calmora::http::conn {

// Every bound of the transport, in one table: what it bounds, its value and
// the text a run reports when it is reached. The LIMITS section of
// calmora(1) is rendered from this table, and the transport's messages are
// made from its texts, so that the two cannot drift apart.
//
// In a message, {where} stands for what is at fault (the server as the URL
// names it, "the proxy HOST:PORT", or the setting with its file) and {limit}
// for `shown`, the value as messages write it. A time limit is the one
// configured (transport.h's Limits, by default these values), shortened by
// a request's deadline; it then shows the shortened value.
enum class Limit {
  kConnectTcp,
  kConnectTunnel,
  kConnectTls,
  kIdleWrite,
  kIdleRead,
  kHeadTime,
  kSlowWindow,
  kSlowFloor,
  kHeadSize,
  kFieldSize,
  kInterim,
  kChunkLine,
  kReadBuffer,
  kRequestHead,
  kTrustFile,
};

struct Bound {
  Limit id;
  std::string_view name;  // as the manual lists it
  std::uint64_t value;    // in `unit`
  std::string_view unit;  // "ms", "bytes" or "answers"
  std::string_view shown;
  std::string_view bounds;   // what it bounds
  std::string_view message;  // empty: reached only past another bound, whose text it takes
};

inline constexpr std::uint64_t kConnectMillis = 30'000;
inline constexpr std::uint64_t kIdleMillis = 120'000;

inline constexpr Bound kBounds[] = {
    {Limit::kConnectTcp, "connect", kConnectMillis, "ms", "30s",
     "opening the TCP connection to the server (or the proxy), all of its addresses together",
     "cannot connect to {where}: no connection within {limit}"},
    {Limit::kConnectTunnel, "tunnel", kConnectMillis, "ms", "30s",
     "through a proxy, for https: the request for a tunnel (CONNECT) and the proxy's answer",
     "cannot connect to {where}: no tunnel within {limit}"},
    {Limit::kConnectTls, "handshake", kConnectMillis, "ms", "30s", "the TLS handshake",
     "cannot connect to {where}: no TLS handshake within {limit}"},
    {Limit::kIdleWrite, "send", kIdleMillis, "ms", "120s",
     "the longest wait for the server to take more of the request",
     "{where} accepted no data for {limit}"},
    {Limit::kIdleRead, "idle", kIdleMillis, "ms", "120s",
     "the longest silence while the answer is awaited or read", "no data from {where} for {limit}"},
    {Limit::kHeadTime, "head time", kIdleMillis, "ms", "120s",
     "the answer's head, every interim answer's included, from the end of the request",
     "the header of the answer from {where} did not come whole within {limit}"},
    // As long as the idle limit, so that no pause the idle limit lets pass
    // trips the floor by itself; and far below any link that carries TCP at
    // all: 16 KiB in 120 s is 137 bytes a second, about 1 kbit/s, a twentieth
    // of the slowest mobile data (GPRS, 20 to 40 kbit/s). It ends a body
    // dripped a byte at a time within the idle limit, which would otherwise
    // hold the run for ever.
    {Limit::kSlowWindow, "speed window", kIdleMillis, "ms", "120s",
     "the time spent waiting for the body over which the floor on speed is measured", ""},
    {Limit::kSlowFloor, "speed floor", 16 << 10, "bytes per window", "16 KiB in 120s",
     "the least of the body that must come in each window",
     "the answer from {where} came slower "
     "than {limit}"},
    {Limit::kHeadSize, "head size", 1 << 20, "bytes", "1024 KiB",
     "the status line and header fields of an answer with the blank line after them (of each "
     "interim answer, and of a proxy's answer to CONNECT)",
     "the header of the answer from {where} is larger than {limit}"},
    // The HTTP parser keeps a field's offsets in 16 bits. Servers refuse
    // far smaller heads (8 to 64 KiB is usual), so this is kept as it is
    // rather than the parser's field store replaced.
    {Limit::kFieldSize, "field size", 65'533, "bytes", "65533 bytes",
     "the name or the value of one header field of an answer (or of a proxy's answer to CONNECT)",
     "a header field of the answer from {where} is larger than {limit}"},
    {Limit::kInterim, "interim answers", 8, "answers", "8",
     "interim (1xx) answers before the final one",
     "no valid answer from {where} (more than {limit} interim answers)"},
    {Limit::kChunkLine, "chunk line", 64 << 10, "bytes", "64 KiB",
     "a chunk-size line with its extensions and line end; the last chunk with the trailer "
     "section and the blank line after it",
     "a chunk-size line or the trailer section of the answer from {where} is larger than "
     "{limit}"},
    {Limit::kReadBuffer, "read buffer", (1 << 20) + (64 << 10), "bytes", "1088 KiB",
     "what is held of an answer before it is parsed: a head at its limit and one read", ""},
    {Limit::kRequestHead, "request head", 64 << 10, "bytes", "64 KiB",
     "the request line and header fields of a request; a larger request is not sent",
     "the header of the request is larger than {limit} (nothing was sent)"},
    {Limit::kTrustFile, "trust file", 64 << 20, "bytes", "64 MiB",
     "a file of trusted certificates (SSL_CERT_FILE, or one in SSL_CERT_DIR)",
     "cannot load the trusted certificates ({where} is larger than {limit})"},
};

constexpr const Bound& BoundOf(Limit id) { return kBounds[static_cast<std::size_t>(id)]; }

// The table is in the order of Limit, so that BoundOf finds each by its
// place.
consteval bool InOrder() {
  for (std::size_t i = 0; i < std::size(kBounds); ++i) {
    if (static_cast<std::size_t>(kBounds[i].id) != i) return false;
  }
  return true;
}
static_assert(InOrder());

inline constexpr std::size_t kHeadLimit = BoundOf(Limit::kHeadSize).value;
inline constexpr int kMaxInterim = BoundOf(Limit::kInterim).value;
inline constexpr std::size_t kLineLimit = BoundOf(Limit::kChunkLine).value;
inline constexpr std::size_t kFieldLimit = BoundOf(Limit::kFieldSize).value;
inline constexpr std::size_t kRequestHeadLimit = BoundOf(Limit::kRequestHead).value;
inline constexpr std::size_t kTrustFileLimit = BoundOf(Limit::kTrustFile).value;

// The bound's message with {where} and {limit} filled in.
std::string Exceeded(Limit id, std::string_view where, std::string_view limit);
inline std::string Exceeded(Limit id, std::string_view where) {
  return Exceeded(id, where, BoundOf(id).shown);
}

// Why an exchange did not complete.
enum class Failure {
  kNone,
  kConnection,         // the origin (or, with a proxy, the proxy) refused or is unreachable
  kConnectionTimeout,  // no connection within the connect limit
  kProxyRefused,       // the proxy answered CONNECT with another status than 200
  kTls,                // the TLS handshake failed
  kTlsVerification,    // the server's certificate was refused
  kTlsSetup,           // the TLS client or its trusted certificates could not be set up
  kWrite,
  kRead,           // the answer ended or stalled (see timed_out)
  kHeadTooLarge,   // the status line and headers exceed kHeadLimit (at_proxy: CONNECT's)
  kFieldTooLarge,  // a header field's name or value exceeds kFieldLimit (at_proxy: CONNECT's)
  kLineTooLong,    // a chunk-size line or the trailer section exceeds kLineLimit
  kTooSlow,        // the body came slower than the floor on speed
  kBadStatus,      // a status below 100 (in `status`): no HTTP status; the body is not read
  kMalformed,      // the answer breaks HTTP framing (at_proxy: the answer to CONNECT)
  kStopped,        // a callback of the exchange asked to stop
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Endpoint {
  bool https = false;
  std::string host;  // without brackets
  int port = 0;
  std::optional<Proxy> proxy;
  // Tests only: the addresses ("127.0.0.1", port) to try, in this order,
  // instead of those the host name resolves to.
  std::vector<std::pair<std::string, int>> addresses;
};

struct Exchange {
  std::string method;
  // The request target: the encoded path and query, or the absolute URL
  // when a plain request goes through a proxy.
  std::string target;
  Fields headers;
  // The request body; handed back unchanged when Send returns.
  std::string body;
  std::chrono::milliseconds connect{0};
  std::chrono::milliseconds idle{0};
  // The floor on the body's speed: at least slow_floor bytes in every
  // slow_window spent waiting for it (none when slow_floor is 0).
  std::chrono::milliseconds slow_window{0};
  std::uint64_t slow_floor = 0;
  // The request changes nothing at the server (a query), so it may be sent
  // once more when a kept connection turns out closed before any byte of
  // the answer came. A request without it always goes out on a new
  // connection, which cannot have been closed meanwhile.
  bool idempotent = false;
  // Called once the status line and the header fields have arrived.
  std::function<void(int status, const Fields& headers)> on_head;
  // Called for every piece of the body, in order; false stops the transfer.
  std::function<bool(std::string_view piece)> on_data;
};

struct Outcome {
  Failure failure = Failure::kNone;
  // A time limit ran out (connect or idle, depending on the failure).
  bool timed_out = false;
  // The failure concerns the proxy, not the origin behind it.
  bool at_proxy = false;
  // The status of a refused CONNECT.
  int proxy_status = 0;
  // The status of a kBadStatus answer.
  int status = 0;
  // With timed_out: part of the answer's head had arrived, it was not
  // silence but a head that did not come whole within the idle limit.
  bool head_partial = false;
  // What the libraries said: the parser's or the certificate check's
  // reason, or the operating system's for a connection (ConnectReason).
  std::string detail;
  // With a connection that timed out: the phase that ran out of time
  // (kConnectTcp, kConnectTunnel or kConnectTls).
  Limit phase = Limit::kConnectTcp;
  // What the failure most likely means, where the libraries' words alone
  // do not say it.
  enum class Cause {
    kNone,
    kPlainAnswer,           // a TLS handshake was answered in plain HTTP
    kTlsAnswer,             // a plain request was answered in TLS
    kClosedUnanswered,      // a plain request's connection closed before any byte came
    kCertificateRequested,  // the server asked for a client certificate
    kUntrustedIssuer,       // the certificate's issuer is not among those trusted
  };
  Cause cause = Cause::kNone;
};

// The operating system's (or the resolver's) reason why a connection
// could not be opened, as a message words it: "connection refused",
// "name not found", "too many open files", ...
std::string ConnectReason(const boost::system::error_code& ec);

class Connection {
 public:
  virtual ~Connection() = default;
  // Connects first when needed (or when the open connection was closed by
  // the peer meanwhile, or the request is no query), then sends the request
  // and reads the answer. Interim (1xx) answers are skipped.
  virtual Outcome Send(Exchange& exchange) = 0;
  // Drops the connection; the next exchange opens a new one.
  virtual void Close() = 0;
};

// Nothing is connected until the first Send.
std::unique_ptr<Connection> Open(const Endpoint& endpoint);

// A plain connection over an already connected stream socket, which it
// owns from now on. Used to feed answers through a socket pair.
std::unique_ptr<Connection> Adopt(int fd);

}  // namespace calmora::http::conn
