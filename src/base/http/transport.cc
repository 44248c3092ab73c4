#include "base/http/transport.h"

#include <openssl/x509.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <fmt/core.h>

#include "base/http/netmodule.h"
#include "base/http/proxy.h"
#include "base/http/wire.h"
#include "base/quote.h"

namespace calmora::http {

namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "POST" -> "Post", as the operation reads in messages.
std::string OpName(std::string_view method) {
  std::string out;
  for (std::size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.push_back(c);
  }
  return out.empty() ? "Request" : out;
}

std::string Seconds(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{}s", d.count() / 1000);
  return fmt::format("{}ms", d.count());
}

// A write to a peer that has gone away must fail with EPIPE, not end the
// process: TLS writes go through plain write(2), which raises SIGPIPE.
void IgnoreSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Target {
  bool https = false;
  std::string host;  // without brackets
  int port = 0;
  std::string host_header;  // as written in the URL, port included when given
  std::string path;         // encoded path and query
};

// The URL library also takes "http://host:x/y" as host "host", an empty
// port and the path "x/y", where a path after the authority must begin with
// "/". Such text is no URL; most often it holds a password with a character
// that should have been escaped ("http://user:pa#ss@host").
bool Malformed(const boost::urls::url_view& u) {
  return u.has_authority() && !u.encoded_path().empty() && u.encoded_path().front() != '/';
}

// Parse failures come back as they are; other faults of the URL carry `op`.
// Everything that would send the request elsewhere than written is refused
// here, before any connection.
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
  std::string scheme(u.scheme());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "https") {
    t.https = true;
  } else if (scheme != "http") {
    return Fail(Errorf("{}: unsupported protocol scheme {}", op, Quote(scheme)));
  }
  if (!u.has_authority() || u.encoded_host().empty()) {
    return Fail(Errorf("{}: no host in request URL", op));
  }
  // Decoding would make the name the resolver sees differ from the one in
  // the URL and in the Host field ("127.0.0.%31" is 127.0.0.1).
  if (u.encoded_host().find('%') != boost::core::string_view::npos) {
    return Fail(Errorf("{}: invalid host {} (percent-encoded)", op, Quote(u.encoded_host())));
  }
  t.host = u.host_address();
  if (u.has_port() && !u.port().empty()) {
    // The number is read from the digits here: the library folds numbers
    // above 65535 into 16 bits, so that 99999 would become 34463.
    const std::string_view digits = u.port();
    unsigned long number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || number < 1 || number > 65535) {
      return Fail(Errorf("{}: invalid port {}", op, Quote(digits)));
    }
    t.port = static_cast<int>(number);
  } else {
    t.port = t.https ? 443 : 80;
  }
  t.host_header = u.encoded_host_and_port();
  t.path = u.encoded_target();
  if (t.path.empty() || t.path.front() != '/') t.path.insert(t.path.begin(), '/');
  return t;
}

class NetTransport final : public Transport {
 public:
  explicit NetTransport(Limits limits)
      : limits_(limits), proxies_(ProxySettings::FromEnvironment()) {}

  Result<Response> RoundTrip(Request& req) override;

 private:
  struct Conn {
    bool https;
    std::unique_ptr<wire::Connection> wire;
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
  auto dialer = NetDialer();
  if (!dialer) return Fail(dialer.error());

  wire::Endpoint ep{t.https, t.host, t.port, *proxy};
  Conn conn{t.https, (*dialer)->Open(ep)};
  if (!conn.wire) return Fail(Error("cannot set up the TLS client"));
  return &conns_.emplace(key, std::move(conn)).first->second;
}

std::string DescribeFailure(const wire::Outcome& out, const Target& t, bool head_seen,
                            bool idle_expired, std::chrono::milliseconds connect,
                            std::chrono::milliseconds idle) {
  const std::string where = t.host_header;
  switch (out.failure) {
    case wire::Failure::kConnection:
      return fmt::format("cannot connect to {}", where);
    case wire::Failure::kConnectionTimeout:
      return fmt::format("cannot connect to {}: no connection within {}", where, Seconds(connect));
    case wire::Failure::kRead:
      if (idle_expired) return fmt::format("no data from {} for {}", where, Seconds(idle));
      if (head_seen) return fmt::format("the answer from {} broke off", where);
      return fmt::format("no valid answer from {}", where);
    case wire::Failure::kWrite:
      if (idle_expired) return fmt::format("{} accepted no data for {}", where, Seconds(idle));
      return fmt::format("cannot send the request to {}", where);
    case wire::Failure::kTlsConnection:
      return fmt::format("TLS handshake with {} failed", where);
    case wire::Failure::kTlsLoadingCerts:
      return "cannot load the trusted certificates";
    case wire::Failure::kTlsServerVerification:
      if (out.verify_result != X509_V_OK) {
        return fmt::format("TLS: cannot verify the certificate of {}: {}", where,
                           X509_verify_cert_error_string(out.verify_result));
      }
      return fmt::format("TLS: the certificate is not valid for {}", where);
    case wire::Failure::kCompression:
      return fmt::format("cannot decompress the answer of {}", where);
    case wire::Failure::kTooManyRedirects:
      return "too many redirects";
    default:
      return fmt::format("request to {} failed ({})", where, out.detail);
  }
}

Result<Response> NetTransport::RoundTrip(Request& req) {
  const Context& ctx = req.context;
  if (auto e = ctx.Err()) return Fail(*e);
  const std::string op = fmt::format("{} {}", OpName(req.method), Quote(RedactURL(req.url)));

  auto target = ParseTarget(req.url, op);
  if (!target) return Fail(target.error());
  auto conn = ConnFor(*target);
  if (!conn) return Fail(Error::Wrap(op, conn.error()));
  wire::Connection& wire_conn = *(*conn)->wire;

  // A deadline on the context caps every limit.
  std::chrono::milliseconds connect = limits_.connect, idle = limits_.idle;
  bool deadline_bound = false;  // a time limit below stands for the deadline
  if (const auto& deadline = ctx.deadline()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *deadline - Context::Clock::now());
    if (left.count() <= 0) return Fail(Error::Wrap(op, Context::DeadlineExceeded()));
    deadline_bound = left <= connect || left <= idle;
    connect = std::min(connect, left);
    idle = std::min(idle, left);
  }

  wire::Exchange ex;
  ex.method = req.method;
  ex.path = target->path;
  ex.connect = connect;
  ex.idle = idle;
  ex.headers = req.headers.fields();
  if (!req.headers.Get("Host")) ex.headers.emplace_back("Host", target->host_header);
  // The library would name itself otherwise; the client sends no product token.
  if (!req.headers.Get("User-Agent")) ex.headers.emplace_back("User-Agent", "");
  ex.body.swap(req.body);

  Response resp;
  bool head_seen = false;
  bool sink_stopped = false;
  std::optional<Error> ctx_error;
  auto last_activity = Context::Clock::now();

  ex.on_head = [&](int status, const wire::Fields& fields) {
    head_seen = true;
    last_activity = Context::Clock::now();
    resp.status = status;
    for (const auto& [name, value] : fields) resp.headers.Add(name, value);
  };
  ex.on_data = [&](const char* data, std::size_t n, std::uint64_t offset, std::uint64_t total) {
    last_activity = Context::Clock::now();
    if (auto e = ctx.Err()) {
      ctx_error = *e;
      return false;
    }
    if (req.body_sink) {
      if (!req.body_sink(std::string_view(data, n))) {
        sink_stopped = true;
        return false;
      }
      return true;
    }
    if (offset == 0 && total > 0) {
      // A length announced by the server is a hint, not a promise.
      constexpr std::uint64_t kMaxReserve = 64u << 20;
      resp.body.reserve(static_cast<std::size_t>(std::min(total, kMaxReserve)));
    }
    resp.body.append(data, n);
    return true;
  };

  const wire::Outcome out = wire_conn.Send(ex);
  req.body.swap(ex.body);
  if (out.failure == wire::Failure::kNone) return resp;

  // A failed or abandoned exchange leaves the connection in an unknown
  // state; the next request starts afresh.
  wire_conn.Close();
  if (sink_stopped) return resp;
  if (!ctx_error) {
    if (auto e = ctx.Err()) ctx_error = *e;
  }
  const bool idle_expired =
      Context::Clock::now() - last_activity >= idle - std::chrono::milliseconds(20);
  if (!ctx_error && deadline_bound &&
      (idle_expired || out.failure == wire::Failure::kConnectionTimeout)) {
    ctx_error = Context::DeadlineExceeded();
  }
  const Error cause =
      ctx_error ? *ctx_error
                : Error(DescribeFailure(out, *target, head_seen, idle_expired, connect, idle));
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
  std::erase_if(fields_, [&](const Field& f) { return EqualFold(f.first, name); });
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  for (const auto& f : fields_) {
    if (EqualFold(f.first, name)) return std::string_view(f.second);
  }
  return std::nullopt;
}

std::unique_ptr<Transport> NewTransport(Limits limits) {
  IgnoreSigpipe();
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

}  // namespace calmora::http
