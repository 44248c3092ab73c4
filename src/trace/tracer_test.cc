/*
 * Exercises the tracer from outside: log lines through a sink that collects text, metrics through
 * the registry's text, and pushes through a local HTTP server. Most tests give the tracer their
 * own or the discarding sink, so log output stays out of the test's standard output. Colliding
 * registrations abort the process and are therefore checked as death tests, while timings are
 * matched by pattern or by sample count since their values vary.
 */
#include "trace/tracer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/http/testing.h"

namespace calmora::trace {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Collects what is written in text, or refuses each write while fail is set, so one type serves
// both the output and the failure tests.
class StringSink final : public Sink {
 public:
  Result<std::size_t> Write(std::string_view bytes) override {
    if (fail) return Fail("disk full");
    text.append(bytes);
    return bytes.size();
  }
  std::string text;
  bool fail = false;
};

TEST(TracerTest, LevelsAndLineForm) {
  auto sink = std::make_shared<StringSink>();
  auto t = NewTracer({Writer(sink)});
  t->Logf("plain {}", 1);
  t->Debugf("hidden");
  t->Sillyf("hidden");
  // The pattern spans two source lines because the raw string holds a real tab before the message
  // and a real newline after it; reindenting it would break the match.
  EXPECT_THAT(
      sink->text,
      MatchesRegex(
          R"([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} tracer_test\.cc:[0-9]+	plain 1
)"));

  sink->text.clear();
  t->SetVerbosity(1);
  // The message brings its own newline, and the pattern allows just one, so Log must not add
  // another.
  t->Debugf("ends with newline\n");
  t->Sillyf("hidden");
  EXPECT_THAT(sink->text,
              MatchesRegex(R"(Debug [^ ]+ [^ ]+ tracer_test\.cc:[0-9]+	ends with newline
)"));

  sink->text.clear();
  t->SetVerbosity(2);
  t->Sillyf("{}", "shown");
  EXPECT_THAT(sink->text, MatchesRegex(R"(Silly [^ ]+ [^ ]+ tracer_test\.cc:[0-9]+	shown
)"));

  // Helpers logging for their caller pass the caller's location.
  sink->text.clear();
  // Taken on a different line from the LogAt call, so the check fails if the logger names the
  // calling line instead of the location passed in.
  const std::source_location elsewhere = std::source_location::current();
  t->LogAt(LogLevel::kLog, elsewhere, "x");
  EXPECT_THAT(sink->text, HasSubstr("tracer_test.cc:" + std::to_string(elsewhere.line()) + "\t"));
}

TEST(TracerTest, WriteReportsTheSinkError) {
  auto sink = std::make_shared<StringSink>();
  sink->fail = true;
  auto t = NewTracer({Writer(sink)});
  auto n = t->Write("x");
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().Text(), "disk full");
  t->Logf("ignored failure");  // must not throw or stop
}

TEST(TracerTest, TeeAndUnTee) {
  auto own = std::make_shared<StringSink>();
  auto tee = std::make_shared<StringSink>();
  auto t = NewTracer({Writer(own)});

  ::testing::internal::CaptureStdout();
  // Tee switches to standard output plus tee, leaving own behind. "one" reaches both, and after
  // UnTee "two" reaches standard output alone, so own stays empty throughout.
  t->Tee(tee);
  ASSERT_TRUE(t->Write("one\n"));
  t->UnTee();
  ASSERT_TRUE(t->Write("two\n"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one\ntwo\n");
  EXPECT_EQ(tee->text, "one\n");
  EXPECT_EQ(own->text, "") << "after Tee and UnTee the tracer writes to standard output";
}

TEST(TracerTest, TraceCountsTimesAndReturnsTheActionResult) {
  auto sink = std::make_shared<StringSink>();
  auto t = NewTracer({Writer(sink)});
  t->SetVerbosity(2);
  const Error boom("boom");
  // The quote in the id checks escaping in both outputs. SameAs below checks that the caller gets
  // the action's own error, not one that merely reads alike.
  Status st = t->Trace("db", "q\"1", [&]() -> Status { return Fail(boom); });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().SameAs(boom));
  EXPECT_TRUE(t->Trace("db", "q\"1", [] { return Ok(); }));

  const std::string text = t->registry().Text();
  // One failing and one succeeding run under the same labels make 2 attempts, 1 error and 2
  // durations.
  EXPECT_THAT(text, HasSubstr("quendra_trace_attempts{category=\"db\",id=\"q\\\"1\"} 2\n"));
  EXPECT_THAT(text, HasSubstr("quendra_trace_errors{category=\"db\",id=\"q\\\"1\"} 1\n"));
  EXPECT_THAT(text,
              HasSubstr("quendra_trace_duration_seconds_count{category=\"db\",id=\"q\\\"1\"} 2\n"));
  // Both actions return at once, so both durations are expected within the lowest bound, 0.25
  // seconds.
  EXPECT_THAT(
      text,
      HasSubstr(
          "quendra_trace_duration_seconds_bucket{category=\"db\",id=\"q\\\"1\",le=\"0.25\"} 2\n"));
  EXPECT_THAT(text, HasSubstr("# HELP quendra_trace_errors Total traces which failed.\n"));

  EXPECT_THAT(sink->text, HasSubstr("\tTrace category=\"db\" id=\"q\\\"1\"\n"));
  // The regular expression needs the logged backslash escaped again, hence more backslashes than
  // in the plain substring above. The elapsed time varies, so any of the four short units is
  // accepted.
  EXPECT_THAT(
      sink->text,
      ContainsRegex("\tTrace category=\"db\" id=\"q\\\\\"1\" :: Error [0-9.]+(ns|µs|ms|s) boom\n"));
  EXPECT_THAT(
      sink->text,
      ContainsRegex("\tTrace category=\"db\" id=\"q\\\\\"1\" :: Success [0-9.]+(ns|µs|ms|s)\n"));
}

TEST(TracerTest, InstrumentedHandlerIsMeasuredByCodeAndMethod) {
  auto t = NewTracer({Writer(DiscardSink())});
  Handler h = t->InstrumentHandler("api", [](ResponseWriter& w, const HandlerRequest& req) {
    if (req.path == "/missing") w.WriteHeader(404);
    if (req.path == "/ok") w.Write("fine");
    // Anything else writes nothing: an implicit 200.
  });
  for (const char* path : {"/missing", "/ok", "/silent"}) {
    BufferedResponse resp;
    h(resp, HandlerRequest{"GET", path, {}, ""});
    if (std::string_view(path) == "/ok") {
      EXPECT_EQ(resp.body(), "fine");
    }
  }
  const std::string text = t->registry().Text();
  EXPECT_THAT(text, HasSubstr("quendra_api_requests_total{code=\"404\",method=\"get\"} 1\n"));
  // Two because "/ok" sends 200 by writing a body and "/silent" gets it implicitly; "/missing" is
  // counted under 404. The method "GET" appears in lower case.
  EXPECT_THAT(text, HasSubstr("quendra_api_requests_total{code=\"200\",method=\"get\"} 2\n"));
  EXPECT_THAT(
      text,
      HasSubstr("quendra_api_request_duration_seconds_count{code=\"200\",method=\"get\"} 2\n"));
  EXPECT_THAT(
      text, HasSubstr("quendra_api_time_to_write_seconds_count{code=\"404\",method=\"get\"} 1\n"));
  EXPECT_THAT(text, HasSubstr("# HELP quendra_api_time_to_write_seconds A histogram of the time "
                              "between receiving a request and starting to write the response.\n"));
}

TEST(TracerDeathTest, RegistrationCollisionsStopTheProgram) {
  // The body runs in a child process, so its tracer does not affect this one. The second call
  // fails on the first family it registers, the request counter, which is why the message names
  // that one.
  EXPECT_DEATH(
      {
        auto t = NewTracer({Writer(DiscardSink())});
        t->InstrumentHandler("api", [](ResponseWriter&, const HandlerRequest&) {});
        t->InstrumentHandler("api", [](ResponseWriter&, const HandlerRequest&) {});
      },
      "Failed to register collector: a collector named quendra_api_requests_total is already "
      "registered");
  auto t = NewTracer({Writer(DiscardSink())});
  // Has no labels where the tracer's own family has two, and is still refused: the equal name is
  // enough.
  auto again =
      std::make_shared<CounterVec>("quendra_trace_errors", "h", std::vector<std::string>{});
  EXPECT_FALSE(t->RegisterCollector(again));
  EXPECT_DEATH(t->MustRegisterCollector(again), "Failed to register collector: ");
}

TEST(TracerTest, MetricsHandlerServesTheRegistryAndCountsItself) {
  auto t = NewTracer({Writer(DiscardSink())});
  ASSERT_TRUE(t->Trace("c", "i", [] { return Ok(); }));
  Handler h = t->MetricsHandler();
  BufferedResponse first;
  h(first, HandlerRequest{"GET", "/metrics", {}, ""});
  EXPECT_EQ(first.status(), 200);
  EXPECT_EQ(first.headers().Get("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_THAT(first.body(), HasSubstr("quendra_trace_attempts{category=\"c\",id=\"i\"} 1\n"));

  BufferedResponse second;
  // Asks for a second handler on purpose: it must not register the counter again, and it shares
  // the count with h. The body shows 1, the first scrape, because the current one is counted after
  // its text is made.
  t->MetricsHandler()(second, HandlerRequest{"GET", "/metrics", {}, ""});
  EXPECT_THAT(second.body(), HasSubstr("quendra_metric_handler_requests_total{code=\"200\"} 1\n"));
  BufferedResponse post;
  h(post, HandlerRequest{"POST", "/metrics", {}, ""});
  EXPECT_EQ(post.status(), 405);
}

TEST(TracerTest, FlushToGatewayPostsTheRegistry) {
  http::testing::ScopedEnv no_proxy("HTTP_PROXY", nullptr), no_proxy_lc("http_proxy", nullptr);
  http::testing::FakeServer gateway;
  std::string method, path, type, body;
  int status = 200;
  // Captures the locals by reference, so each push overwrites what the last one left and changing
  // status below changes the next answer.
  gateway.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    method = req.method;
    path = req.target;
    type = req.get_header_value("Content-Type");
    body = req.body;
    res.status = status;
    res.set_content("nope", "text/plain");
  });
  gateway.Start();

  auto t = NewTracer({Writer(DiscardSink())});
  ASSERT_TRUE(t->Trace("c", "i", [] { return Ok(); }));
  // The added slash must not double in the path, and the space in the job name must arrive as %20.
  auto st = t->FlushToGateway(gateway.URL() + "/", "calmora cli");
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(method, "POST");
  EXPECT_EQ(path, "/metrics/job/calmora%20cli");
  EXPECT_EQ(type, "text/plain; version=0.0.4; charset=utf-8");
  // Compared after the push, so this also shows that flushing changes no metric.
  EXPECT_EQ(body, t->registry().Text());

  status = 500;
  // Covers the other URL forms: an address without a scheme gets http, and a job holding a slash
  // goes as base64, the three bytes of "a/b" becoming "YS9i" with no padding to drop.
  st = t->FlushToGateway("127.0.0.1:" + std::to_string(gateway.port()), "a/b");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), HasSubstr("unexpected status code 500"));
  EXPECT_EQ(path, "/metrics/job@base64/YS9i");
}

}  // namespace
}  // namespace calmora::trace
