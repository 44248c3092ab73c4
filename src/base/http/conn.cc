#include "base/http/conn.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <fmt/core.h>

namespace calmora::http::conn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;

// Body pieces handed to the sink at most this large.
constexpr std::size_t kPiece = 256 << 10;
// The parser reads the socket into free room of its buffer, up to 64 KiB a
// read; a buffer that room from the start keeps big answers from arriving
// in reads of a few hundred bytes.
constexpr std::size_t kReadRoom = 64 << 10;
// The read buffer never holds more: a head at its limit and one read.
constexpr std::size_t kBufferLimit = kHeadLimit + kReadRoom;

// ---- Trusted certificates --------------------------------------------------

// A trust file larger than this is refused rather than read whole: bundles
// of every public authority take a few hundred KiB.
constexpr std::size_t kTrustFileLimit = 64 << 20;

// True when `name` is as the hashed lookup names certificates ("5ad8a5d6.0")
// or revocation lists ("5ad8a5d6.r0").
bool IsHashedName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  std::size_t i = name[9] == 'r' ? 10 : 9;
  if (i == name.size()) return false;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// True when `dir` holds at least one hashed name.
bool HasHashedLinks(const char* dir) {
  DIR* d = ::opendir(dir);
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    if (IsHashedName(e->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The lookup opens the file of each issuer by name, and an open of a named
// pipe waits for a writer: every hashed name in the directories of `list`
// (separated by ':') must lead to a regular file. Returns what is wrong, or
// "" when nothing is.
std::string CheckHashedDirs(const std::string& list) {
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t to = std::min(list.find(':', from), list.size());
    const std::string dir = list.substr(from, to - from);
    from = to + 1;
    DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (d == nullptr) continue;  // as for the lookup: a missing directory holds nothing
    std::string bad;
    while (const dirent* e = ::readdir(d)) {
      struct stat st {};
      if (!IsHashedName(e->d_name) || ::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
      if (!S_ISREG(st.st_mode)) {
        bad = dir + "/" + e->d_name;
        break;
      }
    }
    ::closedir(d);
    if (!bad.empty()) return "SSL_CERT_DIR: \"" + bad + "\" is not a regular file";
  }
  return "";
}

// Adds the certificates and revocation lists of the PEM file `path` to
// `store`. Only a regular file is read, opened without waiting: a named
// pipe or a device would otherwise hold the program in open() or read().
// A file that cannot be opened is skipped, as the library's own default
// handling skips it. Returns what is wrong, or "" when nothing is; `added`
// counts what was added.
std::string LoadTrustFile(X509_STORE* store, const char* setting, const std::string& path,
                          int& added) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  const std::string where = std::string(setting) + ": \"" + path + "\"";
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return where + " is not a regular file";
  }
  std::string text;
  char buf[64 << 10];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kTrustFileLimit) {
      ::close(fd);
      return where + " is larger than " + std::to_string(kTrustFileLimit >> 20) + " MiB";
    }
  }
  ::close(fd);
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (bio == nullptr) return "";
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ERR_clear_error();  // a file with nothing usable adds nothing, as in the library
  if (infos == nullptr) return "";
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    if (info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();
  return "";
}

// Where issuers are looked up: the file and the hashed directories that
// SSL_CERT_FILE and SSL_CERT_DIR name, each in place of the system's when
// set. Without either, the system's hashed directory is consulted one file
// per issuer: parsing the whole bundle file would cost more than everything
// else an HTTPS command does. The bundle is the fallback for systems whose
// directory has no hashed links. Returns what is wrong, or "" when nothing
// is.
std::string LoadTrust(SSL_CTX* ctx, const std::string& env_file, const std::string& env_dir) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  const bool from_environment = !env_file.empty() || !env_dir.empty();
  const char* default_dir = X509_get_default_cert_dir();
  int added = 0;
  if (from_environment) {
    const std::string file = env_file.empty() ? X509_get_default_cert_file() : env_file;
    const std::string dir = env_dir.empty() ? default_dir : env_dir;
    if (std::string bad = LoadTrustFile(store, X509_get_default_cert_file_env(), file, added);
        !bad.empty()) {
      return bad;
    }
    if (!env_dir.empty()) {
      if (std::string bad = CheckHashedDirs(env_dir); !bad.empty()) return bad;
    }
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (lookup == nullptr || X509_LOOKUP_add_dir(lookup, dir.c_str(), X509_FILETYPE_PEM) != 1) {
      return "the hashed directory cannot be used";
    }
    return "";
  }
  if (HasHashedLinks(default_dir)) {
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (lookup == nullptr || X509_LOOKUP_add_dir(lookup, default_dir, X509_FILETYPE_PEM) != 1) {
      return "the hashed directory cannot be used";
    }
    return "";
  }
  std::string bad =
      LoadTrustFile(store, "the system's bundle", X509_get_default_cert_file(), added);
  if (bad.empty() && added == 0) bad = "none found";
  return bad;
}

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

// The TLS client set-up, made on the first https connection and kept for
// the process; nullptr, with the reason in `why`, when it cannot be made.
// A program sees one trust setting, but tests change SSL_CERT_FILE between
// requests, so a set-up is kept per setting.
asio::ssl::context* TlsContext(std::string& why) {
  // The library's own start-up (configuration, providers, error texts)
  // happens here, on the first https connection. What runs before main for
  // every command is small: libcrypto's CPU feature probe, which its
  // archive places in the program's start-up code, and Asio's initialiser,
  // which with this library version calls nothing of it.
  // The system's configuration file is not read: it could load modules
  // into a program that carries its TLS library inside.
  static const bool initialised = OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  if (!initialised) return nullptr;
  const std::string file = EnvOr(X509_get_default_cert_file_env());
  const std::string dir = EnvOr(X509_get_default_cert_dir_env());
  static std::mutex mu;
  static std::map<std::pair<std::string, std::string>, std::unique_ptr<asio::ssl::context>> made;
  std::lock_guard lock(mu);
  auto& slot = made[{file, dir}];
  if (slot) return slot.get();
  try {
    auto c = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    SSL_CTX* native = c->native_handle();
    // What the system's configuration would have asked for.
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_security_level(native, 2);
    SSL_CTX_set_options(native, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
    why = LoadTrust(native, file, dir);
    if (!why.empty()) return nullptr;
    slot = std::move(c);
    return slot.get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// ---- The connection ----------------------------------------------------------

// RFC 4648 base64, for Proxy-Authorization.
std::string Base64(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                       (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    for (int s : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

bool IsIPAddress(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

class BeastConnection final : public Connection {
 public:
  explicit BeastConnection(Endpoint ep) : ep_(std::move(ep)) {}

  // Adopted socket: plain, already connected.
  explicit BeastConnection(int fd) {
    tcp_.emplace(ioc_);
    error_code ec;
    tcp_->socket().assign(tcp::v4(), fd, ec);
    if (ec) {
      tcp_.reset();
      ::close(fd);
    }
    adopted_ = true;
  }

  Outcome Send(Exchange& ex) override;
  void Close() override {
    tls_.reset();
    if (tcp_) {
      error_code ignored;
      tcp_->socket().close(ignored);
      tcp_.reset();
    }
    buf_.clear();
  }

 private:
  beast::tcp_stream& Lowest() { return tls_ ? tls_->next_layer() : *tcp_; }

  // Runs the operations started since the last call to completion.
  void Run() {
    ioc_.restart();
    ioc_.run();
  }

  bool Usable();
  Outcome Connect(const Exchange& ex);
  Outcome ConnectFirst(const std::vector<tcp::endpoint>& addrs, std::chrono::milliseconds limit);
  Outcome Tunnel(const Exchange& ex);
  Outcome Handshake(const Exchange& ex);
  Outcome Carry(Exchange& ex) { return tls_ ? Exchange1(*tls_, ex) : Exchange1(*tcp_, ex); }
  template <typename Stream>
  Outcome Exchange1(Stream& stream, Exchange& ex);
  template <typename Stream>
  error_code ReadMore(Stream& stream);
  template <typename Parser>
  error_code Parse(Parser& parser);
  void MendEmptyReason();

  Endpoint ep_;
  bool adopted_ = false;
  asio::io_context ioc_{1};
  std::optional<beast::tcp_stream> tcp_;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls_;
  beast::flat_buffer buf_{kBufferLimit};
  // Bytes of the answer read from the socket in the current exchange.
  std::uint64_t received_ = 0;
  std::unique_ptr<char[]> piece_;
};

// A kept connection the server has closed meanwhile (or written to out of
// turn) is not reused. A close on its way may not have arrived yet: Send
// covers that race.
bool BeastConnection::Usable() {
  if (!tcp_ && !tls_) return false;
  if (adopted_) return true;
  pollfd p{Lowest().socket().native_handle(), POLLIN, 0};
  if (::poll(&p, 1, 0) != 0) {
    Close();
    return false;
  }
  return true;
}

// The addresses in the order they are tried: the resolver's order (which
// ranks them by preference), the two address families taking turns so that
// a family that fails as a whole costs one step, not one step per address.
std::vector<tcp::endpoint> Alternating(std::vector<tcp::endpoint> addrs) {
  if (addrs.empty()) return addrs;
  std::vector<tcp::endpoint> first, other, out;
  const bool v6 = addrs.front().address().is_v6();
  for (const auto& a : addrs) (a.address().is_v6() == v6 ? first : other).push_back(a);
  for (std::size_t i = 0; i < first.size() || i < other.size(); ++i) {
    if (i < first.size()) out.push_back(first[i]);
    if (i < other.size()) out.push_back(other[i]);
  }
  return out;
}

// How long an attempt has before the next address is tried beside it.
constexpr std::chrono::milliseconds kNextAddressAfter{250};

// Connects to the first of `addrs` that accepts, all within `limit`: the
// next address is tried kNextAddressAfter after the one before while that
// one is still pending (at once when it fails), so an address that drops
// connection attempts costs a quarter of a second, not the whole limit.
// The first connection made wins; the others are abandoned.
Outcome BeastConnection::ConnectFirst(const std::vector<tcp::endpoint>& addrs,
                                      std::chrono::milliseconds limit) {
  std::vector<std::unique_ptr<tcp::socket>> tries;
  std::optional<tcp::socket> won;
  asio::steady_timer deadline(ioc_), next_timer(ioc_);
  error_code last = asio::error::host_not_found;
  std::size_t next = 0, pending = 0;
  bool timed_out = false;
  auto give_up = [&] {
    error_code ignored;
    for (auto& s : tries) s->close(ignored);
    deadline.cancel();
    next_timer.cancel();
  };
  std::function<void()> start_next = [&] {
    if (won || timed_out || next == addrs.size()) return;
    tcp::socket* s = tries.emplace_back(std::make_unique<tcp::socket>(ioc_)).get();
    ++pending;
    s->async_connect(addrs[next++], [&, s](error_code e) {
      --pending;
      if (won || timed_out || e == asio::error::operation_aborted) return;
      if (!e) {
        won.emplace(std::move(*s));
        give_up();
        return;
      }
      last = e;
      if (next < addrs.size()) {
        start_next();
      } else if (pending == 0) {
        give_up();
      }
    });
    next_timer.expires_after(kNextAddressAfter);
    next_timer.async_wait([&](error_code e) {
      if (!e) start_next();
    });
  };
  if (addrs.empty()) {
    Outcome out;
    out.failure = Failure::kConnection;
    out.detail = last.message();
    return out;
  }
  deadline.expires_after(limit);
  deadline.async_wait([&](error_code e) {
    if (e || won) return;
    timed_out = true;
    give_up();
  });
  start_next();
  Run();

  Outcome out;
  if (won) {
    tcp_.emplace(std::move(*won));
    return out;
  }
  out.timed_out = timed_out;
  out.failure = timed_out ? Failure::kConnectionTimeout : Failure::kConnection;
  out.detail = timed_out ? beast::error_code(beast::error::timeout).message() : last.message();
  return out;
}

Outcome BeastConnection::Connect(const Exchange& ex) {
  Outcome out;
  const bool via_proxy = ep_.proxy.has_value();
  const std::string& host = via_proxy ? ep_.proxy->host : ep_.host;
  const int port = via_proxy ? ep_.proxy->port : ep_.port;

  std::vector<tcp::endpoint> addrs;
  error_code ec;
  if (!ep_.addresses.empty()) {
    for (const auto& [address, p] : ep_.addresses) {
      addrs.emplace_back(asio::ip::make_address(address), static_cast<unsigned short>(p));
    }
  } else {
    tcp::resolver resolver(ioc_);
    auto flags = tcp::resolver::numeric_service;
    if (IsIPAddress(host)) flags |= tcp::resolver::numeric_host;
    const auto found = resolver.resolve(host, std::to_string(port), flags, ec);
    if (ec) {
      out.failure = Failure::kConnection;
      out.at_proxy = via_proxy;
      out.detail = ec.message();
      return out;
    }
    for (const auto& entry : found) addrs.push_back(entry.endpoint());
  }
  out = ConnectFirst(Alternating(std::move(addrs)), ex.connect);
  if (out.failure != Failure::kNone) {
    out.at_proxy = via_proxy;
    Close();
    return out;
  }
  // Head and body leave in one write, but a request must never wait for
  // the acknowledgement of the one before.
  tcp_->socket().set_option(tcp::no_delay(true), ec);

  if (ep_.https && via_proxy) {
    out = Tunnel(ex);
    if (out.failure != Failure::kNone) {
      Close();
      return out;
    }
  }
  if (ep_.https) {
    out = Handshake(ex);
    if (out.failure != Failure::kNone) Close();
  }
  return out;
}

const boost::system::error_category& ParserErrors() {
  return bhttp::make_error_code(bhttp::error::bad_version).category();
}

// Asks the proxy for a tunnel to the origin. Whatever goes wrong here is the
// proxy's doing, and is reported as such.
Outcome BeastConnection::Tunnel(const Exchange& ex) {
  Outcome out;
  out.at_proxy = true;
  const std::string authority =
      (ep_.host.find(':') != std::string::npos ? "[" + ep_.host + "]" : ep_.host) + ":" +
      std::to_string(ep_.port);
  bhttp::request<bhttp::empty_body> req(bhttp::verb::connect, authority, 11);
  req.set(bhttp::field::host, authority);
  if (!ep_.proxy->user.empty() || !ep_.proxy->password.empty()) {
    req.set(bhttp::field::proxy_authorization,
            "Basic " + Base64(ep_.proxy->user + ":" + ep_.proxy->password));
  }
  error_code ec;
  // The whole exchange with the proxy, as the connection itself, within the
  // connect limit; its head within kHeadLimit.
  tcp_->expires_after(ex.connect);
  bhttp::async_write(*tcp_, req, [&](error_code e, std::size_t) { ec = e; });
  Run();
  bhttp::response_parser<bhttp::empty_body> parser;
  if (!ec) {
    parser.header_limit(kHeadLimit);
    parser.skip(true);  // the answer to CONNECT has no body
    bhttp::async_read_header(*tcp_, buf_, parser, [&](error_code e, std::size_t) { ec = e; });
    Run();
  }
  tcp_->expires_never();
  if (!ec && parser.get().result_int() != 200) {
    out.failure = Failure::kProxyRefused;
    out.proxy_status = parser.get().result_int();
    return out;
  }
  if (ec) {
    out.timed_out = ec == beast::error::timeout;
    out.detail = ec.message();
    if (ec == bhttp::error::header_limit || ec == bhttp::error::buffer_overflow) {
      out.failure = Failure::kHeadTooLarge;
    } else if (ec.category() == ParserErrors() && ec != bhttp::error::end_of_stream &&
               ec != bhttp::error::partial_message) {
      out.failure = Failure::kMalformed;
    } else {
      out.failure = Failure::kConnection;
    }
    return out;
  }
  // Anything the proxy sent beyond its answer belongs to no one.
  if (buf_.size() != 0) {
    out.failure = Failure::kMalformed;
    out.detail = "data after its answer to CONNECT";
    return out;
  }
  out.at_proxy = false;
  return out;
}

Outcome BeastConnection::Handshake(const Exchange& ex) {
  Outcome out;
  asio::ssl::context* ctx = TlsContext(out.detail);
  if (ctx == nullptr) {
    out.failure = Failure::kTlsSetup;
    return out;
  }
  tls_.emplace(std::move(*tcp_), *ctx);
  tcp_.reset();
  SSL* ssl = tls_->native_handle();
  const bool ip = IsIPAddress(ep_.host);
  // Server names go out with the hello; addresses are checked but never sent.
  if (!ip && SSL_set_tlsext_host_name(ssl, ep_.host.c_str()) != 1) {
    out.failure = Failure::kTlsSetup;
    return out;
  }
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // Names come from the subject alternative names alone: a name in the
  // subject's common name is not one the authority vouched for as a host.
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  const int named = ip ? X509_VERIFY_PARAM_set1_ip_asc(param, ep_.host.c_str())
                       : X509_VERIFY_PARAM_set1_host(param, ep_.host.c_str(), 0);
  if (named != 1) {
    out.failure = Failure::kTlsSetup;
    return out;
  }
  error_code ec;
  tls_->next_layer().expires_after(ex.connect);
  tls_->async_handshake(asio::ssl::stream_base::client, [&](error_code e) { ec = e; });
  Run();
  tls_->next_layer().expires_never();
  if (!ec) return out;
  out.timed_out = ec == beast::error::timeout;
  const long verify = SSL_get_verify_result(ssl);
  if (!out.timed_out && verify != X509_V_OK) {
    out.failure = Failure::kTlsVerification;
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      out.detail.clear();  // the name, not the chain, was at fault
    } else {
      out.detail = X509_verify_cert_error_string(verify);
    }
    return out;
  }
  out.failure = out.timed_out ? Failure::kConnectionTimeout : Failure::kTls;
  out.detail = ec.message();
  return out;
}

Outcome BeastConnection::Send(Exchange& ex) {
  Outcome out;
  try {
    bool kept = Usable();
    // Were a kept connection closed while a request that changes something
    // is on its way, nothing would tell whether the server acted on it: such
    // a request goes out on a new connection, which cannot have been closed.
    if (kept && !adopted_ && !ex.idempotent) {
      Close();
      kept = false;
    }
    if (!kept) {
      if (adopted_) {
        out.failure = Failure::kConnection;
        out.detail = "the connection is closed";
        return out;
      }
      out = Connect(ex);
      if (out.failure != Failure::kNone) return out;
    }
    out = Carry(ex);
    // The server closed the kept connection as the query went out (its
    // close and the query crossed): no byte of an answer came, so the query
    // goes once more, on a new connection. Silence is no such close.
    const bool crossed = (out.failure == Failure::kWrite || out.failure == Failure::kRead) &&
                         !out.timed_out && received_ == 0;
    if (kept && !adopted_ && crossed) {
      Close();
      out = Connect(ex);
      if (out.failure == Failure::kNone) out = Carry(ex);
    }
  } catch (const std::exception& e) {
    out.failure = Failure::kMalformed;
    out.detail = e.what();
  }
  if (out.failure != Failure::kNone) Close();
  return out;
}

// Reads once from the socket into the buffer, at most kReadRoom and never
// beyond the buffer's maximum.
template <typename Stream>
error_code BeastConnection::ReadMore(Stream& stream) {
  const std::size_t room = std::min(kReadRoom, buf_.max_size() - buf_.size());
  if (room == 0) return bhttp::error::buffer_overflow;
  error_code ec;
  std::size_t got = 0;
  stream.async_read_some(buf_.prepare(room), [&](error_code e, std::size_t n) {
    ec = e;
    got = n;
  });
  Run();
  buf_.commit(got);
  received_ += got;
  return ec;
}

// Hands the parser what the buffer holds, stopping once the head is whole
// (it is looked at before any of the body) or the body piece is full.
template <typename Parser>
error_code BeastConnection::Parse(Parser& parser) {
  error_code ec;
  while (buf_.size() != 0 && !parser.is_done()) {
    const bool head = !parser.is_header_done();
    const std::size_t used = parser.put(buf_.data(), ec);
    buf_.consume(used);
    if (ec == bhttp::error::need_more || ec == bhttp::error::need_buffer) return {};
    if (ec || (head && parser.is_header_done()) || used == 0) return ec;
  }
  return {};
}

// "HTTP/1.1 200" with its line end: a status line without a reason phrase
// and without the blank before it. The reason phrase may be empty, but the
// parser wants the blank, so it is put in.
void BeastConnection::MendEmptyReason() {
  const auto* p = static_cast<const char*>(buf_.data().data());
  const std::string_view line(p, std::min<std::size_t>(buf_.size(), 14));
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (line.size() < 14 || !line.starts_with("HTTP/1.") || line[8] != ' ' || !digit(line[9]) ||
      !digit(line[10]) || !digit(line[11]) || line.substr(12) != "\r\n") {
    return;
  }
  std::string mended(p, buf_.size());
  mended.insert(12, 1, ' ');
  buf_.clear();
  const auto room = buf_.prepare(mended.size());
  std::memcpy(room.data(), mended.data(), mended.size());
  buf_.commit(mended.size());
}

// The first transfer coding of the answer other than chunked, the only one
// decoded (and the only one a client that asks for none should see); empty
// when there is none.
std::string UnknownCoding(const bhttp::fields& fields) {
  for (const auto& f : fields) {
    if (f.name() != bhttp::field::transfer_encoding) continue;
    std::string_view rest = f.value();
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      std::string_view coding = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) {
        coding.remove_prefix(1);
      }
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) {
        coding.remove_suffix(1);
      }
      if (!coding.empty() && !beast::iequals(coding, "chunked")) return std::string(coding);
    }
  }
  return "";
}

template <typename Stream>
Outcome BeastConnection::Exchange1(Stream& stream, Exchange& ex) {
  Outcome out;
  beast::tcp_stream& lowest = Lowest();
  error_code ec;
  received_ = 0;

  {
    bhttp::request<bhttp::string_body> req;
    req.method_string(ex.method);
    req.target(ex.target);
    req.version(11);
    for (const auto& [name, value] : ex.headers) req.insert(name, value);
    if (ep_.proxy && !ep_.https && (!ep_.proxy->user.empty() || !ep_.proxy->password.empty())) {
      req.set(bhttp::field::proxy_authorization,
              "Basic " + Base64(ep_.proxy->user + ":" + ep_.proxy->password));
    }
    const bool has_body =
        !ex.body.empty() || ex.method == "POST" || ex.method == "PUT" || ex.method == "PATCH";
    req.body().swap(ex.body);
    if (has_body) req.content_length(req.body().size());
    lowest.expires_after(ex.idle);
    bhttp::async_write(stream, req, [&](error_code e, std::size_t) { ec = e; });
    Run();
    req.body().swap(ex.body);
  }
  if (ec) {
    out.failure = Failure::kWrite;
    out.timed_out = ec == beast::error::timeout;
    out.detail = ec.message();
    return out;
  }

  if (buf_.capacity() < kReadRoom) buf_.reserve(kReadRoom);

  auto failed = [&](const error_code& e) {
    out.timed_out = e == beast::error::timeout;
    out.detail = e.message();
    if (e == bhttp::error::header_limit) {
      out.failure = Failure::kHeadTooLarge;
    } else if (e == bhttp::error::end_of_stream || e == bhttp::error::partial_message ||
               e.category() != ParserErrors()) {
      out.failure = Failure::kRead;  // the answer ended, stalled or the socket failed
    } else {
      out.failure = Failure::kMalformed;
    }
    return out;
  };
  using Parser = bhttp::response_parser<bhttp::buffer_body>;
  // Reads more of the answer; where the stream ends, the parser judges
  // whether the answer was whole.
  auto read_more = [&](Parser& parser) {
    error_code e = ReadMore(stream);
    if (e != asio::error::eof) return e;
    if (!parser.got_some()) return error_code(bhttp::error::end_of_stream);
    e = {};
    parser.put_eof(e);
    return e;
  };

  // The head. Interim answers (1xx) come before the final one and are
  // skipped. Each head must come whole within the idle limit: one that
  // trickles in is bounded in time as it is in size.
  std::optional<Parser> parser;
  for (int interim = 0;; ++interim) {
    parser.emplace();
    parser->header_limit(kHeadLimit);
    parser->body_limit(boost::none);  // big answers are legitimate
    lowest.expires_after(ex.idle);
    bool arrived = buf_.size() != 0, looked = false;
    for (;;) {
      if (!looked && buf_.size() >= 14) {
        MendEmptyReason();
        looked = true;
      }
      ec = Parse(*parser);
      if (ec) return failed(ec);
      if (parser->is_header_done()) break;
      const std::uint64_t before = received_;
      ec = read_more(*parser);
      arrived = arrived || received_ != before;
      if (ec) {
        failed(ec);
        out.head_partial = out.timed_out && arrived;
        return out;
      }
    }
    const int status = parser->get().result_int();
    if (status < 100) {
      // No HTTP status: nothing of such an answer is read as HTTP.
      out.failure = Failure::kBadStatus;
      out.status = status;
      return out;
    }
    if (status >= 200) break;
    out.failure = Failure::kMalformed;
    if (status == 101) {
      out.detail = "a switch to another protocol, which was not asked for";
      return out;
    }
    if (interim == kMaxInterim) {
      out.detail = fmt::format("more than {} interim answers", kMaxInterim);
      return out;
    }
    out.failure = Failure::kNone;
  }
  if (const std::string coding = UnknownCoding(parser->get()); !coding.empty()) {
    out.failure = Failure::kMalformed;
    out.detail = fmt::format("the transfer coding \"{}\" is not supported", coding);
    return out;
  }
  {
    const auto& head = parser->get();
    Fields fields;
    for (const auto& f : head) fields.emplace_back(f.name_string(), f.value());
    ex.on_head(static_cast<int>(head.result_int()), fields);
  }

  // The body, a piece at a time: what the buffer holds is parsed into the
  // piece, and the socket is read only when the buffer has no more of it.
  // Left uninitialised: clearing it cost a fifth of a small command's work.
  if (!piece_) piece_.reset(new char[kPiece]);
  auto& body = parser->get().body();
  while (!parser->is_done()) {
    body.data = piece_.get();
    body.size = kPiece;
    ec = Parse(*parser);
    if (!ec && !parser->is_done() && body.size != 0) {
      // The buffer holds only an unfinished chunk-size line or trailer
      // section now; past kLineLimit it is no longer waited for.
      if (buf_.size() > kLineLimit) {
        out.failure = Failure::kLineTooLong;
        return out;
      }
      lowest.expires_after(ex.idle);
      ec = read_more(*parser);
      if (!ec) ec = Parse(*parser);
    }
    const std::size_t got = kPiece - body.size;
    // A reader that stops at the very end of the answer leaves the
    // connection as good as one that read on.
    if (got != 0 && !ex.on_data(std::string_view(piece_.get(), got)) &&
        (ec || !parser->is_done())) {
      out.failure = Failure::kStopped;
      return out;
    }
    if (ec) return failed(ec);
  }
  lowest.expires_never();
  // Bytes beyond the answer (a body sent with a 204, say) would be taken
  // for the next answer; such a connection is not reused.
  if (!parser->get().keep_alive() || buf_.size() != 0) Close();
  return out;
}

}  // namespace

std::unique_ptr<Connection> Open(const Endpoint& endpoint) {
  return std::make_unique<BeastConnection>(endpoint);
}

std::unique_ptr<Connection> Adopt(int fd) { return std::make_unique<BeastConnection>(fd); }

}  // namespace calmora::http::conn
