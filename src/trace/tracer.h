// The tracer: levelled log lines to a replaceable byte sink, timed traces of
// operations counted and measured in metrics, and wrappers that measure HTTP
// handlers. Components hold it through Iface.
//
// A log line reads: the level's prefix ("", "Debug ", "Silly "), the local
// date and time as "2006/01/02 15:04:05 ", the caller's file base name and
// line with a tab ("client.cc:42\t"), the message, and a newline unless the
// message ends with one. Each line is one write, so lines from several
// threads never interleave.
#pragma once

#include <fmt/core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "trace/handler.h"
#include "trace/metrics.h"

namespace calmora::trace {

// Where log lines go.
class Sink {
 public:
  virtual ~Sink() = default;
  // The count of bytes written and, when short, the reason.
  virtual Result<std::size_t> Write(std::string_view bytes) = 0;
};

// Standard output, and a sink that takes everything and keeps nothing.
std::shared_ptr<Sink> StdoutSink();
std::shared_ptr<Sink> DiscardSink();

enum class LogLevel : int { kLog = 0, kDebug = 1, kSilly = 2 };

// A format string together with the place it was written, so that the log
// helpers can name their caller.
template <typename... Args>
struct FormatAt {
  template <typename S>
    requires std::convertible_to<const S&, std::string_view>
  consteval FormatAt(const S& s, std::source_location where = std::source_location::current())
      : format(s), where(where) {}
  fmt::format_string<Args...> format;
  std::source_location where;
};

class Iface {
 public:
  virtual ~Iface() = default;

  template <typename... Args>
  void Debugf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    LogAt(LogLevel::kDebug, f.where, f.format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Logf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    LogAt(LogLevel::kLog, f.where, f.format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void Sillyf(FormatAt<std::type_identity_t<Args>...> f, Args&&... args) {
    LogAt(LogLevel::kSilly, f.where, f.format, std::forward<Args>(args)...);
  }

  // Runs `action`, counts and times it under (category, id), and returns its
  // result unchanged.
  virtual Status Trace(std::string_view category, std::string_view id,
                       const std::function<Status()>& action) = 0;

  // Writes bytes to the current sink.
  virtual Result<std::size_t> Write(std::string_view bytes) = 0;

  // Whether a line of `level` would be written; formatting is skipped
  // otherwise.
  virtual bool Enabled(LogLevel level) const = 0;
  // Writes one line of `level` naming `where` as its source.
  virtual void Log(LogLevel level, const std::source_location& where, std::string_view message) = 0;

  // Logs at `level` naming `where`; for helpers that log on their caller's
  // behalf and pass their own caller's location.
  template <typename... Args>
  void LogAt(LogLevel level, const std::source_location& where, fmt::format_string<Args...> f,
             Args&&... args) {
    if (!Enabled(level)) return;
    Log(level, where, fmt::format(f, std::forward<Args>(args)...));
  }
};

class Tracer;
using Option = std::function<void(Tracer&)>;

// Makes `sink` the tracer's sink.
Option Writer(std::shared_ptr<Sink> sink);

class Tracer final : public Iface {
 public:
  // Use NewTracer.
  Tracer();

  Status Trace(std::string_view category, std::string_view id,
               const std::function<Status()>& action) override;
  Result<std::size_t> Write(std::string_view bytes) override;
  bool Enabled(LogLevel level) const override;
  void Log(LogLevel level, const std::source_location& where, std::string_view message) override;

  // From now on writes go to standard output and then to `sink`.
  void Tee(std::shared_ptr<Sink> sink);
  // From now on writes go to standard output alone.
  void UnTee();
  // The most verbose level written: 0 log, 1 debug, 2 silly.
  void SetVerbosity(int level) { max_level_.store(level, std::memory_order_relaxed); }

  Status RegisterCollector(std::shared_ptr<Collector> collector);
  // Registration failure is a programming error: the program stops.
  void MustRegisterCollector(std::shared_ptr<Collector> collector);

  // `handler` measured by three families named after `name`: requests by
  // status code and method, their duration, and the time until the status
  // was written. Registering a name twice stops the program.
  Handler InstrumentHandler(std::string_view name, Handler handler);
  // A handler serving the registry in the exposition format, counting its
  // own requests by status code.
  Handler MetricsHandler();
  // Pushes the registry to a push gateway under `job`.
  Status FlushToGateway(std::string_view gateway_url, std::string_view job);

  const Registry& registry() const { return registry_; }

 private:
  friend Option Writer(std::shared_ptr<Sink> sink);
  friend std::shared_ptr<Tracer> NewTracer(std::initializer_list<Option> options);

  std::mutex mu_;  // guards writer_ and every write through it
  std::shared_ptr<Sink> writer_;
  Registry registry_;
  std::atomic<int> max_level_{0};
  std::shared_ptr<CounterVec> trace_attempts_;
  std::shared_ptr<CounterVec> trace_errors_;
  std::shared_ptr<HistogramVec> trace_duration_;
  std::once_flag metrics_handler_once_;
  std::shared_ptr<CounterVec> metrics_handler_requests_;
};

std::shared_ptr<Tracer> NewTracer(std::initializer_list<Option> options = {});

// A tracer with no options, made on first use; the command line does not
// use it.
Tracer& Default();

}  // namespace calmora::trace
