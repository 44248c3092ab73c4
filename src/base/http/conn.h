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

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/proxy.h"

namespace calmora::http::conn {

// What one answer may make the transport hold or wait for. Every read the
// transport makes is bounded by one of these (conn.cc and, for CONNECT,
// conn_connect.cc say which):
//
//   status line and header fields of an answer   kHeadLimit together, and
//     (of every interim answer, and of a proxy's   all within the idle limit
//     answer to CONNECT)                           (the connect limit for CONNECT)
//   interim (1xx) answers before the final one    kMaxInterim
//   a chunk-size line with its extensions; the    kLineLimit
//     last chunk with the trailer section
//   the read buffer                               kHeadLimit + 64 KiB
//   the body                                      no size limit: handed on in
//                                                 pieces as it arrives, each
//                                                 read within the idle limit
inline constexpr std::size_t kHeadLimit = 1 << 20;
inline constexpr int kMaxInterim = 8;
inline constexpr std::size_t kLineLimit = 64 << 10;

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
  kRead,          // the answer ended or stalled (see timed_out)
  kHeadTooLarge,  // the status line and headers exceed kHeadLimit (at_proxy: CONNECT's)
  kLineTooLong,   // a chunk-size line or the trailer section exceeds kLineLimit
  kBadStatus,     // a status below 100 (in `status`): no HTTP status; the body is not read
  kMalformed,     // the answer breaks HTTP framing (at_proxy: the answer to CONNECT)
  kStopped,       // a callback of the exchange asked to stop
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
  // What the libraries said: the parser's or the certificate check's reason.
  std::string detail;
};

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
