// One connection to one origin, carrying one exchange at a time.
//
// This is the part of the transport that touches sockets, TLS and the HTTP
// parser; it lives in conn.cc alone, so the heavy network headers are
// compiled once. The transport (transport.cc) keeps every decision: targets,
// proxies, time limits, contexts and error texts. A connection reports what
// went wrong as an Outcome, never as an exception.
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

// The status line and header fields of an answer, together, at most this.
inline constexpr std::size_t kHeadLimit = 1 << 20;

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
  kHeadTooLarge,  // the status line and headers exceed kHeadLimit
  kMalformed,     // the answer breaks HTTP framing
  kStopped,       // a callback of the exchange asked to stop
};

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Endpoint {
  bool https = false;
  std::string host;  // without brackets
  int port = 0;
  std::optional<Proxy> proxy;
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
  // What the libraries said: the parser's or the certificate check's reason.
  std::string detail;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Connects first when needed (or when the open connection was closed by
  // the peer meanwhile), then sends the request and reads the answer.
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
