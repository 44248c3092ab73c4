// The boundary between the program and its network module.
//
// The HTTP library, TLS and the compression libraries it brings cost more
// to load than everything else the program does for commands that never
// reach the network. They therefore live in a shared module of their own,
// libcalmora_net.so, loaded by the network transport on its first request.
// The module is a thin adapter: it opens connections and carries one
// exchange at a time; the transport keeps every decision (targets, proxies,
// time limits, contexts, error texts) on the program's side, so errors and
// their identities never come from the module.
//
// Both sides are built from the same sources with the same compiler and
// standard library, so plain C++ types cross the boundary; nothing throws
// across it. Only the entry point has C linkage.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/http/proxy.h"

namespace calmora::http::wire {

// Changed whenever anything below changes, so a stale module is refused
// instead of misread.
inline constexpr int kVersion = 1;

inline constexpr char kModuleFile[] = "libcalmora_net.so";
inline constexpr char kEntryPoint[] = "calmora_net_dialer";

// Why an exchange did not complete.
enum class Failure {
  kNone,
  kConnection,
  kConnectionTimeout,
  kRead,
  kWrite,
  kTlsConnection,
  kTlsLoadingCerts,
  kTlsServerVerification,
  kCompression,
  kTooManyRedirects,
  kStopped,  // a callback of the exchange asked to stop
  kOther,    // see Outcome::detail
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
  std::string path;  // encoded path and query
  Fields headers;
  // The request body; the module hands it back unchanged when it returns.
  std::string body;
  std::chrono::milliseconds connect{0};
  std::chrono::milliseconds idle{0};
  // Called once the status line and the header fields have arrived.
  std::function<void(int status, const Fields& headers)> on_head;
  // Called for every piece of the body; false stops the transfer.
  std::function<bool(const char* data, std::size_t n, std::uint64_t offset, std::uint64_t total)>
      on_data;
};

struct Outcome {
  Failure failure = Failure::kNone;
  // For kTlsServerVerification: the certificate check's result code
  // (0 when the name, not the chain, was at fault).
  long verify_result = 0;
  // The library's own description of the failure.
  std::string detail;
};

// One connection to one origin (through its proxy, if any), kept open
// between exchanges.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Outcome Send(Exchange& exchange) = 0;
  // Drops the connection; the next exchange opens a new one.
  virtual void Close() = 0;
};

class Dialer {
 public:
  virtual ~Dialer() = default;
  // Nothing is connected yet. nullptr when the TLS client cannot be set up.
  virtual std::unique_ptr<Connection> Open(const Endpoint& endpoint) = 0;
};

// The module's entry point: its dialer (which lives as long as the
// process), or nullptr when `version` is not the module's own.
using EntryPoint = Dialer* (*)(int version);

}  // namespace calmora::http::wire
