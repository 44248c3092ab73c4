/*
 * Writes log lines to a swappable sink and keeps metrics about traced operations and HTTP
 * handlers. A line passes from LogAt through the level check to Log, which builds it whole and
 * hands it to Write, where one mutex covers both the choice of sink and the write. Trace and the
 * instrumented handlers record into metric families in the tracer's registry, which MetricsHandler
 * serves and FlushToGateway pushes. Samples show there only once their family is registered, so
 * NewTracer and the handler makers register theirs first.
 */
#include "trace/tracer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/ascii.h"
#include "base/quote.h"
#include "trace/push.h"
#include "trace/span.h"

namespace calmora::trace {

namespace {

// Writes to a descriptor it does not own: nothing here closes fd_, so the descriptor has to stay
// open as long as the sink is used.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Result<std::size_t> Write(std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // write may accept only part of the bytes, so the loop resumes at the first unwritten one. A
      // signal that interrupts it before any byte went out (EINTR) is simply retried.
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(Errorf("write: {}", std::strerror(errno)));
      }
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
};

class NullSink final : public Sink {
 public:
  Result<std::size_t> Write(std::string_view bytes) override { return bytes.size(); }
};

// Standard output first, then the tee'd sink; the first failure wins.
class TeeSink final : public Sink {
 public:
  TeeSink(std::shared_ptr<Sink> a, std::shared_ptr<Sink> b) : a_(std::move(a)), b_(std::move(b)) {}
  Result<std::size_t> Write(std::string_view bytes) override {
    // The order matters on failure: when a_ fails, b_ never sees the bytes, but when b_ fails, a_
    // has already written them.
    for (Sink* s : {a_.get(), b_.get()}) {
      auto n = s->Write(bytes);
      if (!n) return n;
      if (*n != bytes.size()) return Fail("short write");
    }
    return bytes.size();
  }

 private:
  std::shared_ptr<Sink> a_, b_;
};

// "src/trace/tracer.cc" gives "tracer.cc"; a path without a slash comes back whole. The result
// points into the argument's storage.
std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "Debug ";
    case LogLevel::kSilly:
      return "Silly ";
    default:
      return "";
  }
}

const std::vector<double>& HandlerBuckets() {
  static const std::vector<double> b = {0.01, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
  return b;
}

// Notes when the status goes out and which it is.
class ObservingWriter final : public ResponseWriter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ObservingWriter(ResponseWriter& inner) : inner_(inner) {}
  http::Headers& Header() override { return inner_.Header(); }
  void WriteHeader(int status) override {
    // Only the first status and its time are kept, as later calls cannot change what was recorded.
    // Zero stands for "nothing written yet".
    if (status_ == 0) {
      status_ = status;
      written_at_ = Clock::now();
    }
    inner_.WriteHeader(status);
  }
  void Write(std::string_view data) override {
    // Writing a body without a status implies 200. After an explicit 404 the recorded status stays
    // 404, because WriteHeader keeps the first one.
    WriteHeader(200);
    inner_.Write(data);
  }
  int status() const { return status_ == 0 ? 200 : status_; }
  bool written() const { return status_ != 0; }
  Clock::time_point written_at() const { return written_at_; }

 private:
  ResponseWriter& inner_;
  int status_ = 0;
  Clock::time_point written_at_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

std::shared_ptr<Sink> StdoutSink() {
  static const auto sink = std::make_shared<FdSink>(STDOUT_FILENO);
  return sink;
}

std::shared_ptr<Sink> DiscardSink() {
  static const auto sink = std::make_shared<NullSink>();
  return sink;
}

Option Writer(std::shared_ptr<Sink> sink) {
  // Sets writer_ without taking mu_, which holds because NewTracer applies options before it hands
  // the tracer to anyone.
  return [sink = std::move(sink)](Tracer& t) { t.writer_ = sink; };
}

Tracer::Tracer()
    : writer_(StdoutSink()),
      trace_attempts_(std::make_shared<CounterVec>("quendra_trace_attempts", "Total traces.",
                                                   std::vector<std::string>{"category", "id"})),
      trace_errors_(std::make_shared<CounterVec>("quendra_trace_errors",
                                                 "Total traces which failed.",
                                                 std::vector<std::string>{"category", "id"})),
      trace_duration_(std::make_shared<HistogramVec>(
          "quendra_trace_duration_seconds", "A histogram of trace durations.",
          std::vector<std::string>{"category", "id"},
          std::vector<double>{0.25, 1, 10, 30, 60, 600, 1800, 86400})) {}

std::shared_ptr<Tracer> NewTracer(std::initializer_list<Option> options) {
  auto t = std::make_shared<Tracer>();
  // Options run in list order, so of two Writer options the last one wins.
  for (const Option& o : options) o(*t);
  // The constructor only creates these families. Without this step they would still count, but the
  // registry's text would not show them.
  t->MustRegisterCollector(t->trace_attempts_);
  t->MustRegisterCollector(t->trace_errors_);
  t->MustRegisterCollector(t->trace_duration_);
  return t;
}

Tracer& Default() {
  static const std::shared_ptr<Tracer> t = NewTracer();
  return *t;
}

Result<std::size_t> Tracer::Write(std::string_view bytes) {
  // The lock is held during the sink's write, which keeps lines whole across threads. A sink must
  // therefore not write back to the same tracer: mu_ is not recursive.
  std::lock_guard lock(mu_);
  return writer_->Write(bytes);
}

void Tracer::Tee(std::shared_ptr<Sink> sink) {
  std::lock_guard lock(mu_);
  // Builds on standard output, not on the current writer_: a second Tee replaces the first, and a
  // sink given through Writer is dropped and not restored by UnTee.
  writer_ = std::make_shared<TeeSink>(StdoutSink(), std::move(sink));
}

void Tracer::UnTee() {
  std::lock_guard lock(mu_);
  writer_ = StdoutSink();
}

bool Tracer::Enabled(LogLevel level) const {
  // Relaxed order is enough because the level guards no other data. With a maximum of 1, kLog (0)
  // and kDebug (1) pass and kSilly (2) does not.
  return static_cast<int>(level) <= max_level_.load(std::memory_order_relaxed);
}

void Tracer::Log(LogLevel level, const std::source_location& where, std::string_view message) {
  // LogAt has checked this already, but Log can also be called directly.
  if (!Enabled(level)) return;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own struct, so threads logging at once do not share a buffer.
  // Below, tm_year counts from 1900 and tm_mon from 0.
  localtime_r(&now, &tm);
  std::string line(Prefix(level));
  line += fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}:{}\t", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      BaseName(where.file_name()), where.line());
  line += message;
  if (!line.ends_with('\n')) line.push_back('\n');
  (void)Write(line);  // a logger has nowhere to report its own failure
}

Status Tracer::Trace(std::string_view category, std::string_view id,
                     const std::function<Status()>& action) {
  // Taken here once, so all lines of a trace name this place in the tracer as their source, not
  // the code that called Trace.
  const std::source_location here = std::source_location::current();
  LogAt(LogLevel::kSilly, here, "Trace category={} id={}", Quote(category), Quote(id));
  // Counted before the action runs, so an operation still in progress already shows as an attempt.
  // Its duration, and its error if there is one, follow when it returns.
  trace_attempts_->WithLabelValues({category, id}).Inc();
  const auto start = std::chrono::steady_clock::now();
  Status st = action();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  trace_duration_->WithLabelValues({category, id}).Observe(Seconds(elapsed));
  const std::string span =
      FormatSpan(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed));
  if (!st) {
    LogAt(LogLevel::kSilly, here, "Trace category={} id={} :: Error {} {}", Quote(category),
          Quote(id), span, st.error().Text());
    trace_errors_->WithLabelValues({category, id}).Inc();
    return st;
  }
  LogAt(LogLevel::kSilly, here, "Trace category={} id={} :: Success {}", Quote(category), Quote(id),
        span);
  return st;
}

Status Tracer::RegisterCollector(std::shared_ptr<Collector> collector) {
  return registry_.Register(std::move(collector));
}

void Tracer::MustRegisterCollector(std::shared_ptr<Collector> collector) {
  // Goes to stderr rather than through Log, so the reason is seen whatever the sink or level, then
  // aborts.
  if (Status st = RegisterCollector(std::move(collector)); !st) {
    std::fprintf(stderr, "Failed to register collector: %s\n", st.error().Text().c_str());
    std::abort();
  }
}

Handler Tracer::InstrumentHandler(std::string_view name, Handler handler) {
  // The order fixes how WithLabelValues({code, method}) is read below; swapping one without the
  // other would mislabel every sample. The name becomes part of the metric names, so it may hold
  // only characters valid there: "api" gives quendra_api_requests_total, while a hyphen would stop
  // the program.
  const std::vector<std::string> labels = {"code", "method"};
  auto requests = std::make_shared<CounterVec>(
      fmt::format("quendra_{}_requests_total", name),
      "Total number of requests by HTTP status code and method.", labels);
  auto duration = std::make_shared<HistogramVec>(
      fmt::format("quendra_{}_request_duration_seconds", name),
      "A histogram of latencies for requests.", labels, HandlerBuckets());
  auto time_to_write = std::make_shared<HistogramVec>(
      fmt::format("quendra_{}_time_to_write_seconds", name),
      "A histogram of the time between receiving a request and starting to write the response.",
      labels, HandlerBuckets());
  MustRegisterCollector(requests);
  MustRegisterCollector(duration);
  MustRegisterCollector(time_to_write);

  // Captures the three families by shared pointer and does not use the tracer itself, so they live
  // as long as the returned handler does.
  return [=, handler = std::move(handler)](ResponseWriter& w, const HandlerRequest& req) {
    ObservingWriter ow(w);
    const auto start = ObservingWriter::Clock::now();
    handler(ow, req);
    const auto end = ObservingWriter::Clock::now();
    // A handler that wrote nothing gets the implicit 200 now.
    if (!ow.written()) ow.WriteHeader(200);
    const std::string code = std::to_string(ow.status());
    const std::string method = LowerASCII(req.method);
    requests->WithLabelValues({code, method}).Inc();
    duration->WithLabelValues({code, method}).Observe(Seconds(end - start));
    // For a handler that wrote nothing, the implicit 200 above is stamped after end. Taking the
    // earlier time keeps time to write from exceeding the duration.
    time_to_write->WithLabelValues({code, method})
        .Observe(Seconds(std::min(ow.written_at(), end) - start));
  };
}

Handler Tracer::MetricsHandler() {
  // MetricsHandler may be called repeatedly; registering the counter a second time would abort, so
  // all returned handlers share one.
  std::call_once(metrics_handler_once_, [this] {
    metrics_handler_requests_ = std::make_shared<CounterVec>(
        "quendra_metric_handler_requests_total", "Total number of scrapes by HTTP status code.",
        std::vector<std::string>{"code"});
    MustRegisterCollector(metrics_handler_requests_);
  });
  // Holds a bare pointer to the tracer, which must outlive the handler.
  return [this](ResponseWriter& w, const HandlerRequest& req) {
    int code = 200;
    if (req.method != "GET" && req.method != "HEAD") {
      code = 405;
      w.Header().Set("Allow", "GET, HEAD");
      w.WriteHeader(code);
    } else {
      w.Header().Set("Content-Type", std::string(kTextContentType));
      w.WriteHeader(code);
      // The text is made before this request is counted, so a scrape reports the scrapes before it
      // and not itself. HEAD gets the same headers without a body.
      if (req.method == "GET") w.Write(registry_.Text());
    }
    metrics_handler_requests_->WithLabelValues({std::to_string(code)}).Inc();
  };
}

Status Tracer::FlushToGateway(std::string_view gateway_url, std::string_view job) {
  auto transport = http::NewTransport();
  return PushToGateway(*transport, Context::Background(), gateway_url, job, registry_);
}

}  // namespace calmora::trace
