// The TLS client set-up, with the certificates it trusts: where issuers are
// looked up (the system's or those the environment names), read without
// ever waiting on a file that is not a regular one. Made on the first https
// connection, never before.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/http/conn_internal.h"

namespace calmora::http::conn {
namespace {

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
      struct stat st{};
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

// Adds the certificates and revocation lists of one PEM block to `store`;
// `added` counts them.
void AddPemBlock(X509_STORE* store, std::string_view block, int& added) {
  BIO* bio = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
  if (bio == nullptr) return;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ERR_clear_error();  // a block with nothing usable adds nothing, as in the library
  if (infos == nullptr) return;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    const X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    if (info->crl != nullptr && X509_STORE_add_crl(store, info->crl) == 1) ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  ERR_clear_error();
}

// Adds the certificates and revocation lists of the PEM file `path` to
// `store`. Only a regular file is read, opened without waiting: a named
// pipe or a device would otherwise hold the program in open() or read().
// A file that cannot be opened is an error when `named` (the environment
// named it: a silent fall-back would leave the user trusting what they did
// not mean to) and skipped otherwise, as the library's own default handling
// skips it. Returns what is wrong, or "" when nothing is; `added` counts
// what was added.
//
// Each PEM block is read on its own and a block seen before is skipped
// unread: the store looks for a duplicate on every addition, sorting all it
// holds each time, so that bundles repeated many times over took time
// growing with the square of their size.
std::string LoadTrustFile(X509_STORE* store, const char* setting, const std::string& path,
                          bool named, int& added) {
  const std::string where = std::string(setting) + ": \"" + path + "\"";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (!named) return "";
    return where + " cannot be read (" + std::strerror(errno) + ")";
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return where + " is not a regular file";
  }
  if (static_cast<std::uint64_t>(st.st_size) > kTrustFileLimit) {
    ::close(fd);
    // The rest of the table's message is the transport's (kTlsSetup).
    return where + " is larger than " + std::string(BoundOf(Limit::kTrustFile).shown);
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 << 10];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && named) {
      const int error = errno;
      ::close(fd);
      return where + " cannot be read (" + std::strerror(error) + ")";
    }
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kTrustFileLimit) {
      ::close(fd);
      return where + " is larger than " + std::string(BoundOf(Limit::kTrustFile).shown);
    }
  }
  ::close(fd);
  // A block runs from its "-----BEGIN " line to the end of its
  // "-----END " line; what lies between blocks is no part of any.
  std::unordered_set<std::string_view> seen;
  const std::string_view all = text;
  for (std::size_t at = all.find("-----BEGIN "); at != std::string_view::npos;) {
    const std::size_t end = all.find("-----END ", at);
    if (end == std::string_view::npos) break;
    std::size_t stop = all.find('\n', end);
    stop = stop == std::string_view::npos ? all.size() : stop + 1;
    const std::string_view block = all.substr(at, stop - at);
    if (seen.insert(block).second) AddPemBlock(store, block, added);
    at = all.find("-----BEGIN ", stop);
  }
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
    if (std::string bad =
            LoadTrustFile(store, X509_get_default_cert_file_env(), file, !env_file.empty(), added);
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
      LoadTrustFile(store, "the system's bundle", X509_get_default_cert_file(), false, added);
  if (bad.empty() && added == 0) bad = "none found";
  return bad;
}

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

}  // namespace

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

}  // namespace calmora::http::conn
