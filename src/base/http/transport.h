// HTTP requests as values and the transport stage that carries them.
//
// A Transport turns one Request into one Response. Stages can be stacked: a
// stage adjusts the request and hands it to the next one, the innermost
// being the network transport of NewTransport. The answer body is either
// collected into Response::body or, when the request names a body sink,
// handed over piece by piece as it arrives, so large answers need not be
// held twice.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/http/conn.h"

namespace calmora::http {

// Header fields in the order they were added; names compare without regard
// to letter case.
class Headers {
 public:
  using Field = std::pair<std::string, std::string>;

  // Replaces every field of that name by one field with `value`.
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  // The first value of that name, if any.
  std::optional<std::string_view> Get(std::string_view name) const;
  // The body's length that the Content-Length field announces, when it is
  // one decimal number. Only a hint until the body has arrived.
  std::optional<std::uint64_t> ContentLength() const;

  const std::vector<Field>& fields() const { return fields_; }

 private:
  std::vector<Field> fields_;
};

// Receives the answer body as it arrives. Returning false ends the transfer
// early without an error: the caller has seen all it needs.
using BodySink = std::function<bool(std::string_view chunk)>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  Context context = Context::Background();
  // The request changes nothing at the server (a GET, or a POST that only
  // reads, such as a GraphQL query). Only such a request is sent once more
  // when the kept connection it went out on turns out closed before any
  // answer came; any other goes out on a new connection. GET, HEAD and
  // OPTIONS count as such without it.
  bool idempotent = false;
  // When set, the answer body goes here instead of into Response::body.
  BodySink body_sink;
  // When set, called once with the status and the header fields as soon as
  // they have arrived, before any of the body (for instance to size what
  // the body will fill from its Content-Length).
  std::function<void(int status, const Headers& headers)> head_sink;
};

struct Response {
  int status = 0;
  Headers headers;
  // The whole body, unless the request had a body sink.
  std::string body;
  // Set when the status and headers arrived but the body broke off.
  std::optional<Error> body_error;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // An error means no answer arrived (bad URL, no connection, TLS failure,
  // silence, cancellation). Once the status line has arrived the result is
  // a Response, with body_error set if the body could not be read whole.
  virtual Result<Response> RoundTrip(Request& request) = 0;
};

// Time limits of the network transport.
struct Limits {
  // Establishing the connection: TCP, a proxy's tunnel and TLS each.
  std::chrono::milliseconds connect{conn::kConnectMillis};
  // Longest silence while the request is sent or the answer received, and
  // the longest an answer's head may take to come whole.
  std::chrono::milliseconds idle{conn::kIdleMillis};
  // The floor on the answer body's speed: at least `slow_floor` bytes in
  // each `slow_window` spent waiting for it; 0 bytes for none.
  std::chrono::milliseconds slow_window{conn::BoundOf(conn::Limit::kSlowWindow).value};
  std::uint64_t slow_floor = conn::BoundOf(conn::Limit::kSlowFloor).value;
};

// The network transport: HTTP/1.1 and HTTPS with the system's trusted
// certificates (SSL_CERT_FILE and SSL_CERT_DIR are honoured; otherwise the
// hashed certificate directory), proxies from HTTPS_PROXY, HTTP_PROXY and
// NO_PROXY (or their lower-case forms, read once here), one connection per
// origin kept open between requests, no redirects followed, no compression
// asked for. Header values with control characters (other than tab) are
// refused before anything is sent, and so is a request whose header takes
// more than 64 KiB. Interim (1xx) answers are skipped. An answer's status
// line and headers may take 1 MiB together (conn.h lists every bound); its
// body has no limit of size, but must keep to the floor on speed. An answer whose status is below
// 100 is no HTTP answer: it comes back with that status and without its body. A request's context
// deadline shortens the limits.
std::unique_ptr<Transport> NewTransport(Limits limits = {});

// The URL as it may appear in messages: any password replaced by "xxxxx".
std::string RedactURL(std::string_view url);

}  // namespace calmora::http
