#include "base/http/transport.h"

#include <fmt/core.h>

#include <algorithm>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>

#include "base/ascii.h"
#include "base/http/conn.h"
#include "base/http/proxy.h"
#include "base/http/target.h"
#include "base/net.h"
#include "base/quote.h"

namespace calmora::http {

namespace {

// "POST" -> "Post", as the operation reads in messages.
std::string OpName(std::string_view method) {
  if (method.empty()) return "Request";
  std::string out = LowerASCII(method);
  out[0] = UpperASCII(out[0]);
  return out;
}

std::string Seconds(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

std::string Size(std::uint64_t bytes) {
  if (bytes % 1024 == 0) return fmt::format("{} KiB", bytes >> 10);
  return fmt::format("{} bytes", bytes);
}

// A path after an authority that does not begin with "/" (see
// net::PathFollowsAuthority): the text is no URL; most often it holds a
// password with a character that should have been escaped
// ("http://user:pa#ss@host").
bool Malformed(const boost::urls::url_view& u) {
  return u.has_authority() && !net::PathFollowsAuthority(u.encoded_path());
}

}  // namespace

Result<Target> ParseTarget(std::string_view url, std::string_view op) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || Malformed(*parsed)) {
    // A relative reference is a URL, just not one that can be fetched.
    if (!parsed && boost::urls::parse_relative_ref(url)) {
      return Fail(Errorf("{}: unsupported protocol scheme \"\"", op));
    }
    return Fail(Errorf("parse {}: invalid URL", Quote(RedactURL(url))));
  }
  const boost::urls::url_view u = *parsed;
  Target t;
  const std::string scheme = LowerASCII(u.scheme());
  if (scheme == "https") {
    t.https = true;
  } else if (scheme != "http") {
    return Fail(Errorf("{}: unsupported protocol scheme {}", op, Quote(scheme)));
  }
  if (!u.has_authority() || u.encoded_host().empty()) {
    return Fail(Errorf("{}: no host in request URL", op));
  }
  if (net::PercentEncodedHost(u.encoded_host())) {
    return Fail(Errorf("{}: invalid host {} (percent-encoded)", op, Quote(u.encoded_host())));
  }
  t.host = u.host_address();
  if (u.has_port() && !u.port().empty()) {
    const std::optional<int> port = net::ParsePort(u.port());
    if (!port) return Fail(Errorf("{}: invalid port {}", op, Quote(u.port())));
    t.port = *port;
  } else {
    t.port = t.https ? 443 : 80;
  }
  t.host_header = u.encoded_host_and_port();
  t.path = u.encoded_target();
  if (t.path.empty() || t.path.front() != '/') t.path.insert(t.path.begin(), '/');
  return t;
}

namespace {

// Header values travel between CR LF; a control character in one could end
// the field early and put text of the caller's choosing on the wire as
// further fields or a second request.
bool ValidFieldValue(std::string_view v) {
  for (const char c : v) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
  }
  return true;
}

// A field name is a token.
bool ValidFieldName(std::string_view n) {
  if (n.empty()) return false;
  for (const char c : n) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
    if (std::string_view("\"(),/:;<=>?@[\\]{}").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

std::optional<Error> CheckHeaders(const Headers& headers, std::size_t request_line) {
  std::size_t size = request_line;
  for (const auto& [name, value] : headers.fields()) {
    if (!ValidFieldName(name)) return Errorf("invalid header field name {}", Quote(name));
    if (!ValidFieldValue(value)) return Errorf("invalid header field value for {}", Quote(name));
    size += name.size() + value.size() + 4;
  }
  // No server needs a larger one: servers refuse far smaller ones (8 to
  // 16 KiB is usual), most by closing the connection unanswered.
  if (size > conn::kRequestHeadLimit) return Error(conn::Exceeded(conn::Limit::kRequestHead, ""));
  return std::nullopt;
}

namespace {

class NetTransport final : public Transport {
 public:
  explicit NetTransport(Limits limits)
      : limits_(limits), proxies_(ProxySettings::FromEnvironment()) {}

  Result<Response> RoundTrip(Request& req) override;

 private:
  struct Conn {
    std::optional<Proxy> proxy;
    std::unique_ptr<conn::Connection> wire;
  };
  Result<Conn*> ConnFor(const Target& target);

  Limits limits_;
  ProxySettings proxies_;
  std::map<std::string, Conn> conns_;
};

Result<NetTransport::Conn*> NetTransport::ConnFor(const Target& t) {
  const std::string key = fmt::format("{}://[{}]:{}", t.https ? "https" : "http", t.host, t.port);
  if (auto it = conns_.find(key); it != conns_.end()) return &it->second;

  auto proxy = proxies_.For(t.https, t.host, t.port);
  if (!proxy) return Fail(proxy.error());
  Conn conn{*proxy, conn::Open(conn::Endpoint{t.https, t.host, t.port, *proxy, {}})};
  return &conns_.emplace(key, std::move(conn)).first->second;
}

std::string DescribeFailure(const conn::Outcome& out, const Target& t,
                            const std::optional<Proxy>& proxy, bool head_seen,
                            std::chrono::milliseconds connect, std::chrono::milliseconds idle,
                            const Limits& limits) {
  // A plain request through a proxy is answered by the proxy.
  const std::string where = proxy && !t.https
                                ? fmt::format("{} through the proxy {}", t.host_header,
                                              net::HostPort(proxy->host, proxy->port))
                                : t.host_header;
  const std::string proxy_name =
      proxy ? "the proxy " + net::HostPort(proxy->host, proxy->port) : "";
  const std::string detail = out.detail.empty() ? "" : fmt::format(" ({})", out.detail);
  using Cause = conn::Outcome::Cause;
  if (out.cause == Cause::kCertificateRequested) {
    return fmt::format(
        "{} refused the connection: it demands a client certificate, which calmora does not "
        "send",
        where);
  }
  switch (out.failure) {
    case conn::Failure::kConnection:
    case conn::Failure::kConnectionTimeout: {
      const std::string peer = out.at_proxy && proxy ? proxy_name : t.host_header;
      if (out.timed_out) return conn::Exceeded(out.phase, peer, Seconds(connect));
      return fmt::format("cannot connect to {}{}", peer, detail);
    }
    case conn::Failure::kProxyRefused:
      return fmt::format("the proxy refused the tunnel: {}", out.proxy_status);
    case conn::Failure::kRead:
      if (out.timed_out && out.head_partial) {
        return conn::Exceeded(conn::Limit::kHeadTime, where, Seconds(idle));
      }
      if (out.timed_out) return conn::Exceeded(conn::Limit::kIdleRead, where, Seconds(idle));
      if (head_seen) return fmt::format("the answer from {} broke off", where);
      if (out.cause == Cause::kClosedUnanswered) {
        return fmt::format(
            "no valid answer from {}: the connection closed without an answer (if the server "
            "expects TLS, use an https:// URL)",
            where);
      }
      if (out.cause == Cause::kTlsAnswer) break;
      return fmt::format("no valid answer from {}", where);
    case conn::Failure::kWrite:
      if (out.timed_out) return conn::Exceeded(conn::Limit::kIdleWrite, where, Seconds(idle));
      return fmt::format("cannot send the request to {}", where);
    case conn::Failure::kHeadTooLarge:
      return conn::Exceeded(conn::Limit::kHeadSize, out.at_proxy && proxy ? proxy_name : where);
    case conn::Failure::kFieldTooLarge:
      return conn::Exceeded(conn::Limit::kFieldSize, out.at_proxy && proxy ? proxy_name : where);
    case conn::Failure::kLineTooLong:
      return conn::Exceeded(conn::Limit::kChunkLine, where);
    case conn::Failure::kTooSlow:
      return conn::Exceeded(
          conn::Limit::kSlowFloor, where,
          fmt::format("{} in {}", Size(limits.slow_floor), Seconds(limits.slow_window)));
    case conn::Failure::kMalformed:
      if (out.cause == Cause::kTlsAnswer) break;
      if (out.at_proxy && proxy)
        return fmt::format("no valid answer from {}{}", proxy_name, detail);
      if (head_seen) return fmt::format("the answer from {} is malformed{}", where, detail);
      return fmt::format("no valid answer from {}{}", where, detail);
    case conn::Failure::kTls:
      if (out.cause == Cause::kPlainAnswer) {
        return fmt::format(
            "TLS handshake with {} failed: the server answered in plain HTTP, not TLS (for a "
            "server without TLS, use an http:// URL)",
            where);
      }
      return fmt::format("TLS handshake with {} failed{}", where, detail);
    case conn::Failure::kTlsSetup:
      return "cannot load the trusted certificates" + detail;
    case conn::Failure::kTlsVerification:
      if (out.cause == Cause::kUntrustedIssuer) {
        return fmt::format(
            "TLS: cannot verify the certificate of {}: {} (to trust its issuer, set "
            "SSL_CERT_FILE to a file that holds the issuer's certificate)",
            where, out.detail);
      }
      if (!out.detail.empty()) {
        return fmt::format("TLS: cannot verify the certificate of {}: {}", where, out.detail);
      }
      return fmt::format("TLS: the certificate is not valid for {}", where);
    default:
      return fmt::format("request to {} failed{}", where, detail);
  }
  // Reached for kTlsAnswer alone.
  return fmt::format("no valid answer from {}: the server answered in TLS (use an https:// URL)",
                     where);
}

Result<Response> NetTransport::RoundTrip(Request& req) {
  const Context& ctx = req.context;
  if (auto e = ctx.Err()) return Fail(*e);
  const std::string op = fmt::format("{} {}", OpName(req.method), Quote(RedactURL(req.url)));

  auto target = ParseTarget(req.url, op);
  if (!target) return Fail(target.error());
  auto conn = ConnFor(*target);
  if (!conn) return Fail(Error::Wrap(op, conn.error()));
  conn::Connection& wire_conn = *(*conn)->wire;
  const std::optional<Proxy>& proxy = (*conn)->proxy;
  // A plain request through a proxy names its whole URL.
  std::string request_target = proxy && !target->https
                                   ? fmt::format("http://{}{}", target->host_header, target->path)
                                   : target->path;
  // Refused before any connection is opened: nothing of it reaches the server.
  if (auto bad = CheckHeaders(req.headers, req.method.size() + request_target.size() + 64 +
                                               target->host_header.size())) {
    return Fail(Error::Wrap(op, *bad));
  }

  // A deadline on the context caps every limit.
  std::chrono::milliseconds connect = limits_.connect, idle = limits_.idle;
  bool deadline_bound = false;  // a time limit below stands for the deadline
  if (const auto& deadline = ctx.deadline()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Context::Clock::now());
    if (left.count() <= 0) return Fail(Error::Wrap(op, Context::DeadlineExceeded()));
    deadline_bound = left <= connect || left <= idle;
    connect = std::min(connect, left);
    idle = std::min(idle, left);
  }

  conn::Exchange ex;
  ex.method = req.method;
  ex.target = std::move(request_target);
  ex.idempotent =
      req.idempotent || req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
  ex.connect = connect;
  ex.idle = idle;
  ex.slow_window = limits_.slow_window;
  ex.slow_floor = limits_.slow_floor;
  if (!req.headers.Get("Host")) ex.headers.emplace_back("Host", target->host_header);
  for (const auto& field : req.headers.fields()) ex.headers.push_back(field);
  ex.body.swap(req.body);

  Response resp;
  bool head_seen = false;
  bool sink_stopped = false;
  std::optional<Error> ctx_error;

  ex.on_head = [&](int status, const conn::Fields& fields) {
    head_seen = true;
    resp.status = status;
    for (const auto& [name, value] : fields) resp.headers.Add(name, value);
    if (req.head_sink) req.head_sink(status, resp.headers);
    if (req.body_sink) return;
    // A length announced by the server is a hint, not a promise.
    constexpr std::uint64_t kMaxReserve = 64u << 20;
    resp.body.reserve(
        static_cast<std::size_t>(std::min(resp.headers.ContentLength().value_or(0), kMaxReserve)));
  };
  ex.on_data = [&](std::string_view piece) {
    if (auto e = ctx.Err()) {
      ctx_error = *e;
      return false;
    }
    if (req.body_sink) {
      if (!req.body_sink(piece)) {
        sink_stopped = true;
        return false;
      }
      return true;
    }
    resp.body.append(piece);
    return true;
  };

  const conn::Outcome out = wire_conn.Send(ex);
  req.body.swap(ex.body);
  if (out.failure == conn::Failure::kNone) return resp;
  if (out.failure == conn::Failure::kBadStatus) {
    // Reported as the status it is; nothing else of such an answer is
    // taken, its body least of all.
    wire_conn.Close();
    resp.status = out.status;
    return resp;
  }

  // A failed or abandoned exchange leaves the connection in an unknown
  // state; the next request starts afresh.
  wire_conn.Close();
  if (sink_stopped) return resp;
  if (!ctx_error) {
    if (auto e = ctx.Err()) ctx_error = *e;
  }
  if (!ctx_error && deadline_bound && out.timed_out) ctx_error = Context::DeadlineExceeded();
  const Error cause =
      ctx_error ? *ctx_error
                : Error(DescribeFailure(out, *target, proxy, head_seen, connect, idle, limits_));
  if (head_seen) {
    resp.body_error = cause;
    return resp;
  }
  return Fail(Error::Wrap(op, cause));
}

}  // namespace

void Headers::Set(std::string_view name, std::string value) {
  Del(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::Add(std::string_view name, std::string value) {
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return EqualFoldASCII(f.first, name); });
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const auto& f : fields_) {
    if (EqualFoldASCII(f.first, name)) return std::string_view(f.second);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Headers::ContentLength() const {
  const std::optional<std::string_view> text = Get("Content-Length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const char* end = text->data() + text->size();
  const auto [at, ec] = std::from_chars(text->data(), end, length);
  if (ec != std::errc() || at != end) return std::nullopt;
  return length;
}

std::unique_ptr<Transport> NewTransport(Limits limits) {
  return std::make_unique<NetTransport>(limits);
}

std::string RedactURL(std::string_view url) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (parsed && !Malformed(*parsed)) {
    if (!parsed->has_password()) return std::string(url);
    boost::urls::url u = *parsed;
    u.set_password("xxxxx");
    return std::string(u.buffer());
  }
  // Text that is no URL may still hold a password. Everything from the
  // first colon after "//" to the last "@" is hidden: at worst that hides
  // more than the password, never less.
  const std::size_t slashes = url.find("//");
  const std::size_t at = url.rfind('@');
  if (slashes == std::string_view::npos || at == std::string_view::npos || at < slashes) {
    return std::string(url);
  }
  const std::size_t colon = url.find(':', slashes + 2);
  if (colon == std::string_view::npos || colon > at) return std::string(url);
  return fmt::format("{}xxxxx{}", url.substr(0, colon + 1), url.substr(at));
}

namespace conn {

std::string Exceeded(Limit id, std::string_view where, std::string_view limit) {
  std::string text(BoundOf(id).message);
  for (auto [from, to] : {std::pair{std::string_view("{where}"), where}, {"{limit}", limit}}) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

}  // namespace conn

}  // namespace calmora::http
