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
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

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
  Outcome Tunnel(const Exchange& ex);
  Outcome Handshake(const Exchange& ex);
  template <typename Stream>
  Outcome Exchange1(Stream& stream, Exchange& ex);

  Endpoint ep_;
  bool adopted_ = false;
  asio::io_context ioc_{1};
  std::optional<beast::tcp_stream> tcp_;
  std::optional<beast::ssl_stream<beast::tcp_stream>> tls_;
  beast::flat_buffer buf_;
  std::unique_ptr<char[]> piece_;
};

// A kept connection the server has closed meanwhile (or written to out of
// turn) is not reused.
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

Outcome BeastConnection::Connect(const Exchange& ex) {
  Outcome out;
  const bool via_proxy = ep_.proxy.has_value();
  const std::string& host = via_proxy ? ep_.proxy->host : ep_.host;
  const int port = via_proxy ? ep_.proxy->port : ep_.port;

  tcp::resolver resolver(ioc_);
  error_code ec;
  auto flags = tcp::resolver::numeric_service;
  if (IsIPAddress(host)) flags |= tcp::resolver::numeric_host;
  auto addrs = resolver.resolve(host, std::to_string(port), flags, ec);
  if (ec) {
    out.failure = Failure::kConnection;
    out.at_proxy = via_proxy;
    out.detail = ec.message();
    return out;
  }
  tcp_.emplace(ioc_);
  tcp_->expires_after(ex.connect);
  tcp_->async_connect(addrs, [&](error_code e, const tcp::endpoint&) { ec = e; });
  Run();
  if (ec) {
    out.failure = ec == beast::error::timeout ? Failure::kConnectionTimeout : Failure::kConnection;
    out.timed_out = ec == beast::error::timeout;
    out.at_proxy = via_proxy;
    out.detail = ec.message();
    Close();
    return out;
  }
  // Head and body leave in one write, but a request must never wait for
  // the acknowledgement of the one before.
  tcp_->socket().set_option(tcp::no_delay(true), ec);
  tcp_->expires_never();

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

// Asks the proxy for a tunnel to the origin.
Outcome BeastConnection::Tunnel(const Exchange& ex) {
  Outcome out;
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
  tcp_->expires_after(ex.connect);
  bhttp::async_write(*tcp_, req, [&](error_code e, std::size_t) { ec = e; });
  Run();
  if (!ec) {
    bhttp::response_parser<bhttp::empty_body> parser;
    parser.header_limit(kHeadLimit);
    parser.skip(true);  // the answer to CONNECT has no body
    bhttp::async_read_header(*tcp_, buf_, parser, [&](error_code e, std::size_t) { ec = e; });
    Run();
    if (!ec && parser.get().result_int() != 200) {
      out.failure = Failure::kProxyRefused;
      out.proxy_status = parser.get().result_int();
      return out;
    }
  }
  tcp_->expires_never();
  if (ec) {
    out.failure = Failure::kConnection;
    out.at_proxy = true;
    out.timed_out = ec == beast::error::timeout;
    out.detail = ec.message();
    return out;
  }
  // Anything the proxy sent beyond its answer belongs to no one.
  if (buf_.size() != 0) {
    out.failure = Failure::kMalformed;
    out.detail = "data after the proxy's answer";
  }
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
    if (!Usable()) {
      if (adopted_) {
        out.failure = Failure::kConnection;
        out.detail = "the connection is closed";
        return out;
      }
      out = Connect(ex);
      if (out.failure != Failure::kNone) return out;
    }
    out = tls_ ? Exchange1(*tls_, ex) : Exchange1(*tcp_, ex);
  } catch (const std::exception& e) {
    out.failure = Failure::kMalformed;
    out.detail = e.what();
  }
  if (out.failure != Failure::kNone) Close();
  return out;
}

const boost::system::error_category& ParserErrors() {
  return bhttp::make_error_code(bhttp::error::bad_version).category();
}

template <typename Stream>
Outcome BeastConnection::Exchange1(Stream& stream, Exchange& ex) {
  Outcome out;
  beast::tcp_stream& lowest = Lowest();
  error_code ec;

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
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.header_limit(kHeadLimit);
  parser.body_limit(boost::none);  // big answers are legitimate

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

  // The head, read piece by piece so that the idle limit means silence.
  while (!parser.is_header_done()) {
    lowest.expires_after(ex.idle);
    bhttp::async_read_some(stream, buf_, parser, [&](error_code e, std::size_t) { ec = e; });
    Run();
    if (ec == bhttp::error::need_buffer) ec = {};
    if (ec) return failed(ec);
  }
  {
    const auto& head = parser.get();
    Fields fields;
    for (const auto& f : head) fields.emplace_back(f.name_string(), f.value());
    ex.on_head(static_cast<int>(head.result_int()), fields);
  }

  // Left uninitialised: clearing it cost a fifth of a small command's work.
  if (!piece_) piece_.reset(new char[kPiece]);
  // A reader that stops at the very end of the answer leaves the
  // connection as good as one that read on.
  auto stopped = [&] {
    out.failure = Failure::kStopped;
    return out;
  };
  bool beyond = false;  // bytes read past the announced length
  if (!parser.is_done() && !parser.chunked() && parser.content_length_remaining()) {
    // A body of announced length is taken straight from the stream, after
    // what came with the head (still in the read buffer): through the
    // parser every byte would be copied once more.
    std::uint64_t left = *parser.content_length_remaining();
    if (const auto early = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf_.size()))) {
      left -= early;
      const bool more =
          ex.on_data(std::string_view(static_cast<const char*>(buf_.data().data()), early));
      buf_.consume(early);
      if (!more && left != 0) return stopped();
    }
    while (left != 0) {
      lowest.expires_after(ex.idle);
      std::size_t got = 0;
      stream.async_read_some(asio::buffer(piece_.get(), kPiece), [&](error_code e, std::size_t n) {
        ec = e;
        got = n;
      });
      Run();
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(got, left));
      left -= take;
      beyond = beyond || got > take;
      if (take != 0 && !ex.on_data(std::string_view(piece_.get(), take)) && left != 0) {
        return stopped();
      }
      if (ec) return failed(ec == asio::error::eof ? bhttp::error::partial_message : ec);
    }
  } else {
    while (!parser.is_done()) {
      auto& body = parser.get().body();
      body.data = piece_.get();
      body.size = kPiece;
      lowest.expires_after(ex.idle);
      bhttp::async_read_some(stream, buf_, parser, [&](error_code e, std::size_t) { ec = e; });
      Run();
      if (ec == bhttp::error::need_buffer) ec = {};
      const std::size_t got = kPiece - parser.get().body().size;
      if (got != 0 && !ex.on_data(std::string_view(piece_.get(), got)) &&
          (ec || !parser.is_done())) {
        return stopped();
      }
      if (ec) return failed(ec);
    }
  }
  lowest.expires_never();
  // Bytes beyond the answer (a body sent with a 204, say) would be taken
  // for the next answer; such a connection is not reused.
  if (!parser.get().keep_alive() || buf_.size() != 0 || beyond) Close();
  return out;
}

}  // namespace

std::unique_ptr<Connection> Open(const Endpoint& endpoint) {
  return std::make_unique<BeastConnection>(endpoint);
}

std::unique_ptr<Connection> Adopt(int fd) { return std::make_unique<BeastConnection>(fd); }

}  // namespace calmora::http::conn
