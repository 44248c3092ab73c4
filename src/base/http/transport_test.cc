#include "base/http/transport.h"

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/error.hpp>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>
#include <set>

#include "base/http/conn.h"
#include "base/http/testing.h"

namespace calmora::http {
namespace {

using testing::FakeServer;
using ::testing::HasSubstr;
using testing::RawServer;
using testing::ScopedEnv;
using testing::SelfSignedCert;
using ::testing::StartsWith;

// The wire as the server saw it.
struct Seen {
  std::mutex mu;
  std::vector<httplib::Request> requests;
  std::set<int> client_ports;
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(seen_.mu);
      seen_.requests.push_back(req);
      seen_.client_ports.insert(req.remote_port);
      res.set_content(R"({"ok":true})", "application/json");
    });
    server_.Start();
  }

  Request Post(std::string url, std::string body) {
    Request r;
    r.method = "POST";
    r.url = std::move(url);
    r.body = std::move(body);
    return r;
  }

  // Proxy settings of the machine running the tests must not interfere.
  ScopedEnv no_http_proxy_{"HTTP_PROXY", nullptr}, no_http_proxy_lc_{"http_proxy", nullptr};
  FakeServer server_;
  Seen seen_;
};

TEST_F(TransportTest, SendsRequestAsGivenAndReusesTheConnection) {
  auto t = NewTransport();
  for (int i = 0; i < 3; ++i) {
    Request req = Post(server_.URL() + "//public?x=1", "{\"n\":1}\n");
    req.idempotent = true;  // as queries are: only they go out on a kept connection
    req.headers.Set("Content-Type", "application/json");
    req.headers.Set("Authorization", "Bearer k");
    auto resp = t->RoundTrip(req);
    ASSERT_TRUE(resp) << resp.error().Text();
    EXPECT_EQ(resp->status, 200);
    EXPECT_EQ(resp->body, R"({"ok":true})");
    EXPECT_FALSE(resp->body_error);
    EXPECT_EQ(resp->headers.Get("content-type"), "application/json");
    EXPECT_EQ(req.body, "{\"n\":1}\n") << "the caller keeps its request body";
  }
  ASSERT_EQ(seen_.requests.size(), 3u);
  const httplib::Request& r = seen_.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "//public?x=1");
  EXPECT_EQ(r.body, "{\"n\":1}\n");
  EXPECT_EQ(r.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(r.get_header_value("Authorization"), "Bearer k");
  EXPECT_EQ(r.get_header_value("Host"), "127.0.0.1:" + std::to_string(server_.port()));
  EXPECT_FALSE(r.has_header("User-Agent")) << "the client names no product";
  EXPECT_FALSE(r.has_header("Accept-Encoding")) << "no compression is asked for";
  EXPECT_EQ(r.get_header_value("Content-Length"), "8");
  EXPECT_EQ(seen_.client_ports.size(), 1u) << "one connection serves every request";
}

TEST_F(TransportTest, BodySinkSeesTheBodyAndMayStopEarly) {
  server_.server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(1 << 20, 'x'), "text/plain");
  });
  auto t = NewTransport();
  std::size_t got = 0;
  Request req;
  req.url = server_.URL() + "/big";
  req.body_sink = [&](std::string_view chunk) {
    got += chunk.size();
    return got < 1000;  // enough
  };
  auto resp = t->RoundTrip(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_FALSE(resp->body_error);
  EXPECT_TRUE(resp->body.empty());
  EXPECT_GE(got, 1000u);
  EXPECT_LT(got, 1u << 20);

  // The abandoned connection is not reused for the next request.
  Request next = Post(server_.URL() + "/public", "{}");
  auto again = t->RoundTrip(next);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(again->body, R"({"ok":true})");
}

TEST_F(TransportTest, RefusesBadTargetsBeforeConnecting) {
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"ftp://127.0.0.1/public",
       "Post \"ftp://127.0.0.1/public\": unsupported protocol scheme \"ftp\""},
      {"http:///public", "Post \"http:///public\": no host in request URL"},
      {"http://a b/public", "parse \"http://a b/public\": invalid URL"},
      {"://x", "parse \"://x\": invalid URL"},
      {"/public", "Post \"/public\": unsupported protocol scheme \"\""},
      {"https://user:secret@127.0.0.1:1/public", "cannot connect to 127.0.0.1:1"},
      // Ports outside 1-65535, however many digits; <WRAPPED> is the
      // server's port plus 65536, which 16 bits would fold onto the server.
      {"http://127.0.0.1:0/public", "Post \"http://127.0.0.1:0/public\": invalid port \"0\""},
      {"http://127.0.0.1:00/public", "invalid port \"00\""},
      {"http://127.0.0.1:65536/public", "invalid port \"65536\""},
      {"http://127.0.0.1:99999/public", "invalid port \"99999\""},
      {"http://127.0.0.1:<WRAPPED>/public", "invalid port \"<WRAPPED>\""},
      {"http://127.0.0.1:18446744073709551617/public", "invalid port \"18446744073709551617\""},
      {"http://[::1]:70000/public", "Post \"http://[::1]:70000/public\": invalid port \"70000\""},
      // A host that would only resolve once decoded.
      {"http://127.0.0.%31:<PORT>/public",
       "Post \"http://127.0.0.%31:<PORT>/public\": invalid host \"127.0.0.%31\" "
       "(percent-encoded)"},
      {"http://%6Cocalhost:<PORT>/public", "invalid host \"%6Cocalhost\" (percent-encoded)"},
      {"http://%20/public", "invalid host \"%20\" (percent-encoded)"},
      {"http://:<PORT>/public", "Post \"http://:<PORT>/public\": no host in request URL"},
      {"http://user:secret@:<PORT>/public",
       "Post \"http://user:xxxxx@:<PORT>/public\": no host in request URL"},
      {"FTP://127.0.0.1:<PORT>/public", "unsupported protocol scheme \"ftp\""},
      {"ws://127.0.0.1:<PORT>/public", "unsupported protocol scheme \"ws\""},
      // No URL, though the URL library takes it for host "user", an empty
      // port and the path "sec#ret@..."; the password stays hidden.
      {"http://user:sec#ret@127.0.0.1:<PORT>/public",
       "parse \"http://user:xxxxx@127.0.0.1:<PORT>/public\": invalid URL"},
      {"http://user:sec ret@127.0.0.1:<PORT>/public",
       "parse \"http://user:xxxxx@127.0.0.1:<PORT>/public\": invalid URL"},
  };
  auto t = NewTransport();
  for (Case c : cases) {
    for (std::string* text : {&c.url, &c.error}) {
      for (auto [from, to] : {std::pair{std::string("<PORT>"), server_.port()},
                              std::pair{std::string("<WRAPPED>"), server_.port() + 65536}}) {
        for (std::size_t at; (at = text->find(from)) != std::string::npos;) {
          text->replace(at, from.size(), std::to_string(to));
        }
      }
    }
    Request req = Post(c.url, "{}");
    auto resp = t->RoundTrip(req);
    ASSERT_FALSE(resp) << c.url;
    EXPECT_THAT(resp.error().Text(), HasSubstr(c.error)) << c.url;
    for (const char* secret : {"secret", "sec ret", "sec#ret"}) {
      EXPECT_THAT(resp.error().Text(), ::testing::Not(HasSubstr(secret))) << c.url;
    }
  }
  std::lock_guard lock(seen_.mu);
  EXPECT_TRUE(seen_.requests.empty()) << seen_.requests.front().target;
}

TEST_F(TransportTest, PortsInRangeAreUsedAsWritten) {
  auto t = NewTransport();
  // Leading zeros do not change the number; the Host field keeps the text.
  const std::string port = "00" + std::to_string(server_.port());
  Request req = Post("http://user:pw@127.0.0.1:" + port + "/public", "{}");
  auto resp = t->RoundTrip(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  std::lock_guard lock(seen_.mu);
  ASSERT_EQ(seen_.requests.size(), 1u);
  EXPECT_EQ(seen_.requests[0].get_header_value("Host"), "127.0.0.1:" + port);
  // The URL's user and password are no credentials of ours.
  EXPECT_FALSE(seen_.requests[0].has_header("Authorization"));
}

TEST(RedactURL, HidesThePasswordAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://admin:Sup3rSecretPW@127.0.0.1:8080/x?q=1",
       "http://admin:xxxxx@127.0.0.1:8080/x?q=1"},
      {"https://:pw@host/", "https://:xxxxx@host/"},
      {"https://user@host/", "https://user@host/"},
      {"http://host:1/a@b", "http://host:1/a@b"},
      {"/public", "/public"},
      // Text that is no URL: everything from the user's colon to the last
      // "@" is hidden, which may be more than the password.
      {"http://admin:Sup3r#Secret@127.0.0.1:1", "http://admin:xxxxx@127.0.0.1:1"},
      {"http://admin:Sup3r/Secret@127.0.0.1:1/p", "http://admin:xxxxx@127.0.0.1:1/p"},
      {"http://admin:a b@c@host/p q", "http://admin:xxxxx@host/p q"},
      {"http://a b/public", "http://a b/public"},
      {"http://host:8080/p q", "http://host:8080/p q"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(RedactURL(in), want) << in;
}

// The table of bounds is what the manual shows: each value as its message
// writes it, and the time limits the ones the transport uses by default.
TEST(TransportLimits, TheTableShowsEachValueAsItsMessageWritesIt) {
  for (const conn::Bound& b : conn::kBounds) {
    SCOPED_TRACE(b.name);
    std::string shown;
    if (b.unit == "ms") {
      shown = fmt::format("{}s", b.value / 1000);
      EXPECT_EQ(b.value % 1000, 0u);
    } else if (b.unit == "bytes") {
      const bool mib = b.value % (1 << 20) == 0 && b.value > (1 << 20);
      shown = mib                   ? fmt::format("{} MiB", b.value >> 20)
              : b.value % 1024 == 0 ? fmt::format("{} KiB", b.value >> 10)
                                    : fmt::format("{} bytes", b.value);
    } else if (b.unit == "bytes per window") {
      shown =
          fmt::format("{} KiB in {}", b.value >> 10, conn::BoundOf(conn::Limit::kSlowWindow).shown);
    } else {
      EXPECT_EQ(b.unit, "answers");
      shown = std::to_string(b.value);
    }
    EXPECT_EQ(b.shown, shown);
    if (!b.message.empty()) {
      EXPECT_THAT(b.message, HasSubstr("{limit}"));
      EXPECT_THAT(conn::Exceeded(b.id, "W"), HasSubstr(shown));
    }
  }
  const Limits defaults;
  EXPECT_EQ(defaults.connect.count(), conn::BoundOf(conn::Limit::kConnectTls).value);
  EXPECT_EQ(defaults.idle.count(), conn::BoundOf(conn::Limit::kIdleRead).value);
  EXPECT_EQ(defaults.slow_window.count(), conn::BoundOf(conn::Limit::kSlowWindow).value);
  EXPECT_EQ(defaults.slow_floor, conn::BoundOf(conn::Limit::kSlowFloor).value);
  EXPECT_EQ(conn::Exceeded(conn::Limit::kHeadSize, "h:1"),
            "the header of the answer from h:1 is larger than 1024 KiB");
}

TEST(Headers, ContentLengthOnlyWhenOneDecimalNumber) {
  const struct {
    const char* value;  // nullptr: no such field
    std::optional<std::uint64_t> want;
  } cases[] = {
      {nullptr, std::nullopt}, {"0", 0},
      {"45500032", 45500032},  {"", std::nullopt},
      {"12abc", std::nullopt}, {"-1", std::nullopt},
      {"+5", std::nullopt},    {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    Headers h;
    if (c.value != nullptr) h.Set("content-length", c.value);
    EXPECT_EQ(h.ContentLength(), c.want) << (c.value ? c.value : "(none)");
  }
}

TEST_F(TransportTest, ContextEndsTheRequest) {
  auto t = NewTransport();
  Request req = Post(server_.URL() + "/public", "{}");
  req.context = Context::Background().WithCancel();
  req.context.Cancel();
  auto resp = t->RoundTrip(req);
  ASSERT_FALSE(resp);
  EXPECT_EQ(resp.error().Text(), "context canceled");
  EXPECT_TRUE(seen_.requests.empty());

  // A deadline that passes while the server is silent.
  RawServer silent([](int fd, const std::atomic<bool>& stopping) {
    RawServer::ReadHead(fd, stopping);
    RawServer::Wait(stopping);
  });
  Request slow = Post(silent.URL() + "/public", "{}");
  slow.context =
      Context::Background().WithDeadline(Context::Clock::now() + std::chrono::milliseconds(200));
  auto late = t->RoundTrip(slow);
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(Context::DeadlineExceeded())) << late.error().Text();
}

// What the hostile server of one case does after reading the request head.
using Answer = std::function<void(int fd, const std::atomic<bool>& stopping)>;

// Writes `text` and then keeps the connection open and silent, so that a
// client still waiting for more would run into the idle limit instead.
Answer WriteAndHold(std::string text) {
  return [text](int fd, const std::atomic<bool>& s) {
    RawServer::WriteAll(fd, text);
    RawServer::Wait(s);
  };
}

Answer WriteAndClose(std::string text) {
  return [text](int fd, const std::atomic<bool>&) { RawServer::WriteAll(fd, text); };
}

// Header lines for as long as the client reads them.
void EndlessHeaders(int fd, const std::atomic<bool>& s) {
  RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\n");
  const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
  for (int i = 0; i < 100000 && !s; ++i) {  // 100 MB at most
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) <= 0) return;
  }
}

// Writes `head`, then `line` over and over (8 MB at most) for as long as the
// client reads.
Answer Endless(std::string head, std::string line) {
  return [head, line](int fd, const std::atomic<bool>& s) {
    RawServer::WriteAll(fd, head);
    for (std::size_t sent = 0; sent < (8u << 20) && !s; sent += line.size()) {
      if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) <= 0) return;
    }
    RawServer::Wait(s);
  };
}

// Writes `head`, then one byte every 20 ms for two seconds: data keeps
// arriving, but the head never comes whole.
Answer Drip(std::string head) {
  return [head](int fd, const std::atomic<bool>& s) {
    RawServer::WriteAll(fd, head);
    for (int i = 0; i < 100 && !s; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (::send(fd, "a", 1, MSG_NOSIGNAL) <= 0) return;
    }
    RawServer::Wait(s);
  };
}

// One table for every answer a server should never give, and for requests
// that must never leave: each case runs against a fresh raw server with
// short time limits, so a client that waited for a limit shows it in its
// error text ("no data from") instead of in the time the test takes.
TEST(TransportHostileTest, AnswersAndRequestsNoServerShouldSee) {
  const Limits quick{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
  enum Outcome {
    kNotSent,    // refused before connecting; the server sees no connection
    kNoAnswer,   // RoundTrip fails
    kBodyError,  // the head arrives, the body fails
    kAnswer,     // a Response, whole
  };
  struct Case {
    const char* name;
    std::string authorization;
    Answer answer;
    Outcome outcome;
    std::string error;  // part of the error text; for kAnswer the body
    int status = 0;     // for kAnswer and kBodyError
    // The URL asked for when not the server's own "/public", and variables
    // set for the request. In both, <PORT> is the server's port, <WRAPPED>
    // that port plus 65536 (which 16 bits fold onto the server), <FIFO> a
    // named pipe and <PIPES> a directory whose hashed names lead to one.
    std::string url = {};
    std::vector<std::pair<const char*, std::string>> env = {};
  };
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
  const Case cases[] = {
      {"CR LF in a header value", "Bearer abc\r\nX-Injected: yes", WriteAndClose(ok), kNotSent,
       R"(invalid header field value for "Authorization")"},
      {"a smuggled second request", "Bearer abc\r\nContent-Length: 0\r\n\r\nPOST /public HTTP/1.1",
       WriteAndClose(ok), kNotSent, R"(invalid header field value for "Authorization")"},
      {"bare LF", "Bearer abc\nX-Injected: yes", WriteAndClose(ok), kNotSent,
       R"(invalid header field value for "Authorization")"},
      {"bare CR", "Bearer abc\rX", WriteAndClose(ok), kNotSent,
       R"(invalid header field value for "Authorization")"},
      {"NUL", std::string("Bearer a\0b", 10), WriteAndClose(ok), kNotSent,
       R"(invalid header field value for "Authorization")"},
      {"other control character", "Bearer a\x1b[0m", WriteAndClose(ok), kNotSent,
       R"(invalid header field value for "Authorization")"},
      {"DEL", "Bearer a\x7f", WriteAndClose(ok), kNotSent,
       R"(invalid header field value for "Authorization")"},
      {"horizontal tab is allowed", "Bearer a\tb", WriteAndClose(ok), kAnswer, "{}", 200},

      {"silence after accept", "Bearer k", WriteAndHold(""), kNoAnswer, "no data from"},
      {"closes without answering", "Bearer k", WriteAndClose(""), kNoAnswer, "no valid answer"},
      {"garbage status line", "Bearer k", WriteAndClose("SPDY/9 what\r\n\r\n"), kNoAnswer,
       "no valid answer"},
      {"endless header lines", "Bearer k", EndlessHeaders, kNoAnswer,
       "the header of the answer from 127.0.0.1:"},
      {"a 1 MiB header line", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n{}"),
       kNoAnswer, "is larger than 1024 KiB"},
      {"two different Content-Length", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}"),
       kNoAnswer, "no valid answer"},
      {"Content-Length beside chunked", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n"
                    "2\r\n{}\r\n0\r\n\r\n"),
       kNoAnswer, "no valid answer"},
      {"bare LF line ends", "Bearer k", WriteAndHold("HTTP/1.1 200 OK\nContent-Length: 2\n\n{}"),
       kNoAnswer, "no valid answer"},
      {"body shorter than announced", "Bearer k",
       WriteAndClose("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"data\":"), kBodyError,
       "the answer from 127.0.0.1:", 200},
      {"body of announced length that stalls", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"d"), kBodyError,
       "no data from", 200},
      {"broken chunk size", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"d\r\nzz\r\n"),
       kBodyError, "is malformed", 200},
      {"chunk longer than announced", "Bearer k",
       WriteAndHold(
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{\"d\"}\r\n0\r\n\r\n"),
       kBodyError, "is malformed", 200},
      {"chunked body that stalls", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"d\r\n"),
       kBodyError, "no data from", 200},
      {"204 with a body", "Bearer k",
       WriteAndHold("HTTP/1.1 204 No Content\r\nContent-Length: 2\r\n\r\n{}"), kAnswer, "", 204},
      {"301 with a body", "Bearer k",
       WriteAndHold("HTTP/1.1 301 Moved\r\nLocation: http://elsewhere/\r\nContent-Length: 5\r\n\r\n"
                    "moved"),
       kAnswer, "moved", 301},
      {"307 with a body", "Bearer k",
       WriteAndHold(
           "HTTP/1.1 307 Temporary Redirect\r\nLocation: /x\r\nContent-Length: 2\r\n\r\n{}"),
       kAnswer, "{}", 307},
      {"401 with a body", "Bearer k",
       WriteAndHold("HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\nnope"), kAnswer, "nope",
       401},
      {"500 with a body read to the end", "Bearer k",
       WriteAndClose("HTTP/1.1 500 Oops\r\n\r\n{\"errors\":[]}"), kAnswer, "{\"errors\":[]}", 500},

      // Every line of a chunked body is bounded, not only the head's.
      {"a chunk-size line that never ends", "Bearer k",
       Endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n1;e=",
               std::string(65536, 'a')),
       kBodyError, "a chunk-size line or the trailer section of the answer from 127.0.0.1:", 200},
      {"a trailer section that never ends", "Bearer k",
       Endless("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n",
               "X-Trailer: " + std::string(1000, 'a') + "\r\n"),
       kBodyError, "is larger than 64 KiB", 200},
      {"a short trailer section", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\n{}\r\n0\r\n"
                    "X-Trailer: 1\r\n\r\n"),
       kAnswer, "{}", 200},
      // Interim answers are skipped; the final one counts.
      {"interim answers before the final one", "Bearer k",
       WriteAndHold(
           "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n"
           "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
       kAnswer, "{}", 200},
      {"an interim answer alone", "Bearer k", WriteAndClose("HTTP/1.1 103 Early Hints\r\n\r\n"),
       kNoAnswer, "no valid answer"},
      {"interim answers without end", "Bearer k", Endless("", "HTTP/1.1 102 Processing\r\n\r\n"),
       kNoAnswer, "(more than 8 interim answers)"},
      {"a switch of protocols not asked for", "Bearer k",
       WriteAndHold("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\nConnection: upgrade\r\n\r\n"
                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
       kNoAnswer, "(a switch to another protocol, which was not asked for)"},
      // A status line has three digits, but 000-099 is no HTTP status: the
      // status is reported as it is, and the body is not taken.
      {"a status below 100", "Bearer k",
       WriteAndHold("HTTP/1.1 020 OK\r\nContent-Length: 2\r\n\r\n{}"), kAnswer, "", 20},
      {"an empty reason phrase", "Bearer k",
       WriteAndHold("HTTP/1.1 200\r\nContent-Length: 2\r\n\r\n{}"), kAnswer, "{}", 200},
      {"an empty reason phrase after the blank", "Bearer k",
       WriteAndHold("HTTP/1.1 200 \r\nContent-Length: 2\r\n\r\n{}"), kAnswer, "{}", 200},
      {"an unknown transfer coding", "Bearer k",
       WriteAndHold(
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"),
       kNoAnswer, "(the transfer coding \"gzip\" is not supported)"},
      // Chunked frames the body: named twice, the body would be read by its
      // length or the framing taken for the body.
      {"chunked twice, with a Content-Length", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\nContent-Length: 2"
                    "\r\n\r\n{}"),
       kNoAnswer, "no valid answer"},
      {"chunked twice", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n"
                    "2\r\n{}\r\n0\r\n\r\n"),
       kNoAnswer, "(the transfer coding \"chunked\" is applied more than once)"},
      {"chunked twice, in two fields", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked"
                    "\r\n\r\n2\r\n{}\r\n0\r\n\r\n"),
       kNoAnswer, "no valid answer"},
      {"chunked with empty list elements", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: , chunked ,\r\n\r\n"
                    "2\r\n{}\r\n0\r\n\r\n"),
       kAnswer, "{}", 200},
      {"chunked not last", "Bearer k",
       WriteAndHold("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, identity\r\n\r\n"
                    "2\r\n{}\r\n0\r\n\r\n"),
       kNoAnswer, "(the transfer coding \"identity\" is not supported)"},
      {"a head dripped byte by byte", "Bearer k", Drip("HTTP/1.1 200 OK\r\nX-Drip: "), kNoAnswer,
       "did not come whole within 300ms"},
      {"a request header over 64 KiB", "Bearer " + std::string(70000, 'k'), WriteAndClose(ok),
       kNotSent, "the header of the request is larger than 64 KiB (nothing was sent)"},
      // Settings that must fail before anything is sent or waited for.
      {"a proxy port that wraps onto the server",
       "Bearer k",
       WriteAndClose(ok),
       kNotSent,
       "invalid proxy address in HTTP_PROXY (invalid port \"<WRAPPED>\")",
       0,
       "http://state.calmora.invalid/public",
       {{"HTTP_PROXY", "http://u:pw@127.0.0.1:<WRAPPED>"}}},
      {"a trust file that is a named pipe",
       "Bearer k",
       WriteAndClose(ok),
       kNoAnswer,
       "cannot load the trusted certificates (SSL_CERT_FILE: \"<FIFO>\" is not a regular file)",
       0,
       "https://127.0.0.1:<PORT>/public",
       {{"SSL_CERT_FILE", "<FIFO>"}}},
      {"a trust file that is a device",
       "Bearer k",
       WriteAndClose(ok),
       kNoAnswer,
       "(SSL_CERT_FILE: \"/dev/zero\" is not a regular file)",
       0,
       "https://127.0.0.1:<PORT>/public",
       {{"SSL_CERT_FILE", "/dev/zero"}}},
      {"a hashed trust name that leads to a named pipe",
       "Bearer k",
       WriteAndClose(ok),
       kNoAnswer,
       "(SSL_CERT_DIR: \"<PIPES>/0123abcd.0\" is not a regular file)",
       0,
       "https://127.0.0.1:<PORT>/public",
       {{"SSL_CERT_DIR", "/nonexistent:<PIPES>"}}},
  };
  // Proxy settings of the machine running the tests must not interfere.
  ScopedEnv no_proxies[] = {{"HTTP_PROXY", nullptr},  {"http_proxy", nullptr},
                            {"HTTPS_PROXY", nullptr}, {"https_proxy", nullptr},
                            {"NO_PROXY", nullptr},    {"no_proxy", nullptr}};
  char pipes_template[] = "/tmp/calmora-pipes-XXXXXX";
  ASSERT_NE(::mkdtemp(pipes_template), nullptr);
  const std::string pipes = pipes_template, fifo = pipes + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((pipes + "/0123abcd.0").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd, const std::atomic<bool>& s) {
      RawServer::ReadHead(fd, s);
      c.answer(fd, s);
    });
    const auto fill = [&](std::string text) {
      for (auto [from, to] : {std::pair{"<PORT>", std::to_string(server.port())},
                              {"<WRAPPED>", std::to_string(server.port() + 65536)},
                              {"<FIFO>", fifo},
                              {"<PIPES>", pipes}}) {
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
          text.replace(at, std::string_view(from).size(), to);
        }
      }
      return text;
    };
    std::list<ScopedEnv> env;
    for (const auto& [name, value] : c.env) env.emplace_back(name, fill(value).c_str());
    const std::string url = c.url.empty() ? server.URL() + "/public" : fill(c.url);
    const std::string error = fill(c.error);
    auto t = NewTransport(quick);
    Request req;
    req.method = "POST";
    req.url = url;
    req.body = "{}";
    req.headers.Set("Authorization", c.authorization);
    auto resp = t->RoundTrip(req);
    // A case that fails returns from here, not from the whole table.
    [&] {
      switch (c.outcome) {
        case kNotSent:
          ASSERT_FALSE(resp);
          EXPECT_EQ(resp.error().Text(), "Post \"" + url + "\": " + error);
          EXPECT_EQ(server.accepted(), 0);
          break;
        case kNoAnswer:
          ASSERT_FALSE(resp) << "status " << resp->status;
          EXPECT_THAT(resp.error().Text(), StartsWith("Post \"" + url + "\": "));
          EXPECT_THAT(resp.error().Text(), HasSubstr(error));
          break;
        case kBodyError:
          ASSERT_TRUE(resp) << resp.error().Text();
          EXPECT_EQ(resp->status, c.status);
          ASSERT_TRUE(resp->body_error);
          EXPECT_THAT(resp->body_error->Text(), HasSubstr(error));
          break;
        case kAnswer:
          ASSERT_TRUE(resp) << resp.error().Text();
          EXPECT_EQ(resp->status, c.status);
          EXPECT_FALSE(resp->body_error) << resp->body_error->Text();
          EXPECT_EQ(resp->body, error);
          break;
      }
    }();
  }
  std::filesystem::remove_all(pipes);
}

// A body that keeps coming a byte at a time is never silent for the idle
// limit; the floor on speed ends it, in the words of the table of bounds.
TEST(TransportHostileTest, ABodyDrippedWithinTheIdleLimitEndsAtTheFloorOnSpeed) {
  RawServer server([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    Drip("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")(fd, s);
  });
  ScopedEnv no_proxy("HTTP_PROXY", nullptr), no_proxy_lc("http_proxy", nullptr);
  const Limits limits{std::chrono::seconds(5), std::chrono::seconds(5),
                      std::chrono::milliseconds(300), 64};
  Request req;
  req.url = server.URL() + "/public";
  auto resp = NewTransport(limits)->RoundTrip(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  ASSERT_TRUE(resp->body_error);
  EXPECT_EQ(resp->body_error->Text(),
            conn::Exceeded(conn::Limit::kSlowFloor, "127.0.0.1:" + std::to_string(server.port()),
                           "64 bytes in 300ms"));
  EXPECT_THAT(resp->body_error->Text(), HasSubstr("came slower than 64 bytes in 300ms"));
}

// Bytes past the announced length, even when they arrive with the body, are
// never taken for the answer to the next request: the connection is closed.
TEST(TransportHostileTest, BytesPastTheBodyAreNotTheNextAnswer) {
  RawServer server([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
    // The body comes after the head, in one piece with a forged answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    RawServer::WriteAll(fd, "{}HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n\"forged\"");
    RawServer::Wait(s);
  });
  auto t = NewTransport({std::chrono::seconds(5), std::chrono::seconds(5)});
  for (int i = 0; i < 2; ++i) {
    Request req;
    req.method = "POST";
    req.url = server.URL() + "/public";
    req.body = "{}";
    std::string got;
    req.body_sink = [&](std::string_view chunk) {
      got += chunk;
      return true;
    };
    auto resp = t->RoundTrip(req);
    ASSERT_TRUE(resp) << resp.error().Text();
    EXPECT_FALSE(resp->body_error);
    EXPECT_EQ(got, "{}") << i;
  }
  EXPECT_EQ(server.accepted(), 2);
}

TEST(TransportFailureTest, RedirectIsNotFollowed) {
  FakeServer server;
  int elsewhere = 0;
  server.server().Post("/public", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/elsewhere", 307);
  });
  server.server().Post("/elsewhere",
                       [&](const httplib::Request&, httplib::Response& res) { ++elsewhere; });
  server.Start();
  auto t = NewTransport();
  Request req;
  req.method = "POST";
  req.url = server.URL() + "/public";
  auto resp = t->RoundTrip(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->status, 307);
  EXPECT_EQ(elsewhere, 0);
}

// An HTTPS server on loopback with a certificate of its own, answering
// POST /public with "{}", and no proxy in the way.
struct TlsServer {
  TlsServer() {
    server.server().Post("/public", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.Start();
  }
  SelfSignedCert cert;
  FakeServer server{
      std::make_unique<httplib::SSLServer>(cert.cert_path().c_str(), cert.key_path().c_str())};
  ScopedEnv no_proxy{"HTTPS_PROXY", nullptr}, no_proxy_lc{"https_proxy", nullptr};
};

TEST(TransportTlsTest, TrustComesFromTheSystemStoreOrSslCertFile) {
  TlsServer tls;
  const SelfSignedCert& cert = tls.cert;
  FakeServer& server = tls.server;

  auto post = [&] {
    Request req;
    req.method = "POST";
    req.url = server.URL("https") + "/public";
    return NewTransport()->RoundTrip(req);
  };
  {
    ScopedEnv unset("SSL_CERT_FILE", nullptr);
    auto refused = post();
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().Text(), HasSubstr("certificate"));
  }
  {
    ScopedEnv trust("SSL_CERT_FILE", cert.cert_path().c_str());
    auto accepted = post();
    ASSERT_TRUE(accepted) << accepted.error().Text();
    EXPECT_EQ(accepted->status, 200);
    EXPECT_EQ(accepted->body, "{}");
  }
  {
    // The certificate among others, the whole repeated many times over,
    // with text between the blocks: it is trusted as in a file of its own.
    std::ifstream in(cert.cert_path());
    const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SelfSignedCert other("DNS:other.example", "other");
    std::ifstream other_in(other.cert_path());
    const std::string other_pem((std::istreambuf_iterator<char>(other_in)),
                                std::istreambuf_iterator<char>());
    const std::string bundle = std::filesystem::temp_directory_path() / "calmora-bundle-test.pem";
    {
      std::ofstream out(bundle);
      for (int i = 0; i < 2000; ++i) out << "# copy " << i << "\n" << other_pem << pem;
    }
    ScopedEnv trust("SSL_CERT_FILE", bundle.c_str());
    auto accepted = post();
    std::filesystem::remove(bundle);
    ASSERT_TRUE(accepted) << accepted.error().Text();
    EXPECT_EQ(accepted->body, "{}");
  }
}

// A trust file the environment names but that cannot be read is an error
// naming the variable and the file, never a silent fall-back to nothing.
TEST(TransportTlsTest, ASetTrustFileThatCannotBeReadIsAnError) {
  TlsServer tls;
  Request req;
  req.method = "POST";
  req.url = tls.server.URL("https") + "/public";
  const std::string op = "Post \"" + req.url + "\": ";
  {
    ScopedEnv trust("SSL_CERT_FILE", "/nonexistent/calmora-trust.pem");
    auto refused = NewTransport()->RoundTrip(req);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(),
              op +
                  "cannot load the trusted certificates (SSL_CERT_FILE: "
                  "\"/nonexistent/calmora-trust.pem\" cannot be read (No such file or directory))");
  }
}

TEST(TransportTlsTest, TrustedCertificateForAnotherNameIsRefused) {
  SelfSignedCert cert("DNS:elsewhere.example");
  FakeServer server(
      std::make_unique<httplib::SSLServer>(cert.cert_path().c_str(), cert.key_path().c_str()));
  server.server().Post("/public", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.Start();
  ScopedEnv trust("SSL_CERT_FILE", cert.cert_path().c_str());
  Request req;
  req.method = "POST";
  req.url = server.URL("https") + "/public";
  auto resp = NewTransport()->RoundTrip(req);
  ASSERT_FALSE(resp);
  EXPECT_THAT(resp.error().Text(), HasSubstr("not valid for 127.0.0.1"));
}

TEST(TransportTlsTest, StalledHandshakeHitsTheConnectLimit) {
  RawServer mute([](int fd, const std::atomic<bool>& s) { RawServer::Wait(s); });
  auto t = NewTransport({std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  Request req;
  req.method = "POST";
  req.url = "https://127.0.0.1:" + std::to_string(mute.port()) + "/public";
  auto resp = t->RoundTrip(req);
  ASSERT_FALSE(resp);
  EXPECT_THAT(resp.error().Text(), StartsWith("Post \"https://127.0.0.1:"));
}

// The messages of failures whose cause the libraries' words alone would not
// name: each says why, and where it can, what to do.
TEST(TransportFailureTest, MessagesKeepTheirCause) {
  int closed_port = 0;
  {
    RawServer gone([](int, const std::atomic<bool>&) {});
    closed_port = gone.port();
  }
  RawServer plain(WriteAndHold("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"));
  // A TLS alert record (fatal, unexpected message), as a TLS server may send
  // to a plain request.
  RawServer alert([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    RawServer::WriteAll(fd, std::string_view("\x15\x03\x03\x00\x02\x02\x0a", 7));
  });
  RawServer closing(WriteAndClose(""));
  RawServer mute([](int, const std::atomic<bool>& s) { RawServer::Wait(s); });
  RawServer stalling_proxy([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    RawServer::Wait(s);
  });
  SelfSignedCert cert;
  FakeServer untrusted(
      std::make_unique<httplib::SSLServer>(cert.cert_path().c_str(), cert.key_path().c_str()));
  untrusted.Start();
  // Demands a client certificate signed by its own authority.
  FakeServer demanding(std::make_unique<httplib::SSLServer>(
      cert.cert_path().c_str(), cert.key_path().c_str(), cert.cert_path().c_str()));
  demanding.Start();

  const auto at = [](int port) { return "127.0.0.1:" + std::to_string(port); };
  struct Case {
    const char* name;
    std::string url;
    std::string error;  // the end of the error text
    const char* trust = nullptr;
    const char* proxy = nullptr;
  };
  const std::string proxy_url = "http://" + at(stalling_proxy.port());
  const Case cases[] = {
      {"nothing listening", "http://" + at(closed_port) + "/public",
       "cannot connect to " + at(closed_port) + " (connection refused)"},
      {"plain HTTP at https", "https://" + at(plain.port()) + "/public",
       "TLS handshake with " + at(plain.port()) +
           " failed: the server answered in plain HTTP, not TLS (for a server without TLS, use "
           "an http:// URL)"},
      {"TLS at http", "http://" + at(alert.port()) + "/public",
       "no valid answer from " + at(alert.port()) +
           ": the server answered in TLS (use an https:// URL)"},
      {"closed without a byte at http", "http://" + at(closing.port()) + "/public",
       "no valid answer from " + at(closing.port()) +
           ": the connection closed without an answer (if the server expects TLS, use an "
           "https:// URL)"},
      {"a client certificate demanded", demanding.URL("https") + "/public",
       at(demanding.port()) +
           " refused the connection: it demands a client certificate, which calmora does not "
           "send",
       cert.cert_path().c_str()},
      {"an issuer not trusted", untrusted.URL("https") + "/public",
       "TLS: cannot verify the certificate of " + at(untrusted.port()) +
           ": self-signed certificate (to trust its issuer, set SSL_CERT_FILE to a file that "
           "holds the issuer's certificate)"},
      {"the TLS handshake stalls", "https://" + at(mute.port()) + "/public",
       "cannot connect to " + at(mute.port()) + ": no TLS handshake within 300ms"},
      {"the proxy's tunnel stalls", "https://state.calmora.invalid/public",
       "cannot connect to the proxy " + at(stalling_proxy.port()) + ": no tunnel within 300ms",
       nullptr, proxy_url.c_str()},
  };
  ScopedEnv no("NO_PROXY", nullptr), no_lc("no_proxy", nullptr), lc("https_proxy", nullptr),
      plain_lc("http_proxy", nullptr), plain_uc("HTTP_PROXY", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv trust("SSL_CERT_FILE", c.trust), proxy("HTTPS_PROXY", c.proxy);
    Request req;
    req.method = "POST";
    req.url = c.url;
    auto resp = NewTransport({std::chrono::milliseconds(300), std::chrono::milliseconds(300)})
                    ->RoundTrip(req);
    ASSERT_FALSE(resp);
    EXPECT_THAT(resp.error().Text(), ::testing::EndsWith(": " + c.error));
  }
}

// The operating system's reasons as the messages word them.
TEST(TransportFailureTest, ConnectReasonsAreWordedAsMessages) {
  namespace err = boost::asio::error;
  const std::pair<boost::system::error_code, std::string> cases[] = {
      {err::connection_refused, "connection refused"},
      {err::network_unreachable, "network is unreachable"},
      {err::host_unreachable, "no route to host"},
      {err::timed_out, "connection timed out"},
      {err::host_not_found, "name not found"},
      {err::no_data, "name not found"},
      {err::host_not_found_try_again, "name not found: the resolver did not answer"},
      {err::no_descriptors, "too many open files"},
      {boost::system::error_code(ENFILE, boost::system::system_category()),
       "too many open files in system"},
  };
  for (const auto& [ec, text] : cases) EXPECT_EQ(conn::ConnectReason(ec), text) << ec.message();
}

TEST(TransportProxyTest, PlainRequestsGoThroughHttpProxy) {
  FakeServer proxy;
  std::string target, host, auth;
  proxy.server().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    target = req.target;
    host = req.get_header_value("Host");
    auth = req.get_header_value("Proxy-Authorization");
    res.set_content("{}", "application/json");
  });
  proxy.Start();
  ScopedEnv env("HTTP_PROXY", ("http://u:p@127.0.0.1:" + std::to_string(proxy.port())).c_str());
  ScopedEnv no("NO_PROXY", nullptr), no_lc("no_proxy", nullptr);
  auto t = NewTransport();
  Request req;
  req.method = "POST";
  req.url = "http://state.calmora.invalid:8080/public";
  auto resp = t->RoundTrip(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->body, "{}");
  EXPECT_EQ(target, "http://state.calmora.invalid:8080/public");
  EXPECT_EQ(host, "state.calmora.invalid:8080");
  EXPECT_EQ(auth, "Basic dTpw");
}

// A CONNECT proxy that tunnels every connection to `target_port` on
// loopback, whatever host the client names.
void Tunnel(int fd, const std::atomic<bool>& stopping, int target_port, std::string* connect_line) {
  const std::string head = RawServer::ReadHead(fd, stopping);
  *connect_line = head.substr(0, head.find("\r\n"));
  const int up = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(target_port));
  if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(up);
    return;
  }
  RawServer::WriteAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
  char buf[16384];
  while (!stopping) {
    pollfd p[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
    if (::poll(p, 2, 20) <= 0) continue;
    bool closed = false;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        closed = true;
        break;
      }
      RawServer::WriteAll(i == 0 ? up : fd, std::string_view(buf, static_cast<std::size_t>(n)));
    }
    if (closed) break;
  }
  ::close(up);
}

TEST(TransportProxyTest, HttpsGoesThroughAConnectTunnel) {
  SelfSignedCert cert("DNS:state.calmora.invalid");
  FakeServer server(
      std::make_unique<httplib::SSLServer>(cert.cert_path().c_str(), cert.key_path().c_str()));
  server.server().Post("/public", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Host"), "text/plain");
  });
  server.Start();
  std::string connect_line;
  RawServer proxy(
      [&](int fd, const std::atomic<bool>& s) { Tunnel(fd, s, server.port(), &connect_line); });

  ScopedEnv trust("SSL_CERT_FILE", cert.cert_path().c_str());
  ScopedEnv env("HTTPS_PROXY", ("127.0.0.1:" + std::to_string(proxy.port())).c_str());
  ScopedEnv no("NO_PROXY", nullptr), no_lc("no_proxy", nullptr);
  Request req;
  req.method = "POST";
  req.url = "https://state.calmora.invalid:8443/public";
  auto resp = NewTransport()->RoundTrip(req);
  ASSERT_TRUE(resp) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, "state.calmora.invalid:8443");
  EXPECT_EQ(connect_line, "CONNECT state.calmora.invalid:8443 HTTP/1.1");
}

// Host names are taken from the subject alternative names alone, never from
// the subject's common name. The name is one no resolver knows: the tunnel
// takes every connection to the server.
TEST(TransportTlsTest, HostNamesComeFromSubjectAltNamesOnly) {
  struct Case {
    const char* alt_names;
    const char* common_name;
    bool accepted;
  };
  const Case cases[] = {
      {"DNS:state.calmora.invalid", "elsewhere.invalid", true},
      {"", "state.calmora.invalid", false},
      {"DNS:elsewhere.invalid", "state.calmora.invalid", false},
  };
  ScopedEnv no("NO_PROXY", nullptr), no_lc("no_proxy", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.alt_names) + " / CN " + c.common_name);
    SelfSignedCert cert(c.alt_names, c.common_name);
    FakeServer server(
        std::make_unique<httplib::SSLServer>(cert.cert_path().c_str(), cert.key_path().c_str()));
    server.server().Post("/public", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", "application/json");
    });
    server.Start();
    std::string connect_line;
    RawServer proxy(
        [&](int fd, const std::atomic<bool>& s) { Tunnel(fd, s, server.port(), &connect_line); });
    ScopedEnv trust("SSL_CERT_FILE", cert.cert_path().c_str());
    ScopedEnv env("HTTPS_PROXY", ("127.0.0.1:" + std::to_string(proxy.port())).c_str());
    Request req;
    req.method = "POST";
    req.url = "https://state.calmora.invalid:8443/public";
    auto resp = NewTransport()->RoundTrip(req);
    if (c.accepted) {
      ASSERT_TRUE(resp) << resp.error().Text();
      EXPECT_EQ(resp->body, "{}");
    } else {
      ASSERT_FALSE(resp) << resp->status;
      EXPECT_EQ(resp.error().Text(),
                "Post \"https://state.calmora.invalid:8443/public\": TLS: the certificate is not "
                "valid for state.calmora.invalid:8443");
    }
  }
}

TEST(TransportProxyTest, ProxyFailuresNameTheProxy) {
  int closed_port = 0;
  {
    RawServer gone([](int, const std::atomic<bool>&) {});
    closed_port = gone.port();
  }
  RawServer refusing([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    RawServer::WriteAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  });
  RawServer endless([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    EndlessHeaders(fd, s);
  });
  RawServer garbage([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\n\r\n\x16garbage");
    RawServer::Wait(s);
  });
  RawServer no_http([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    RawServer::WriteAll(fd, "SSH-2.0-x\r\n\r\n");
    RawServer::Wait(s);
  });
  // An answer to CONNECT whose head is `n` bytes, in one write.
  auto refusal = [](std::size_t n) {
    const std::string line = "HTTP/1.1 403 Forbidden\r\n";
    return [head = line + testing::FieldsOfSize(n - line.size() - 2) + "\r\n"](
               int fd, const std::atomic<bool>& s) {
      RawServer::ReadHead(fd, s);
      RawServer::WriteAll(fd, head);
      RawServer::Wait(s);
    };
  };
  RawServer at_limit(refusal(conn::kHeadLimit)), past_limit(refusal(conn::kHeadLimit + 1));
  auto at = [](const RawServer& proxy) { return "127.0.0.1:" + std::to_string(proxy.port()); };
  struct Case {
    int proxy_port;
    std::string error;
  };
  const Case cases[] = {
      {closed_port, "cannot connect to the proxy 127.0.0.1:" + std::to_string(closed_port) +
                        " (connection refused)"},
      {refusing.port(), "the proxy refused the tunnel: 403"},
      {endless.port(),
       "the header of the answer from the proxy " + at(endless) + " is larger than 1024 KiB"},
      {garbage.port(),
       "no valid answer from the proxy " + at(garbage) + " (data after its answer to CONNECT)"},
      {at_limit.port(), "the proxy refused the tunnel: 403"},
      {past_limit.port(),
       "the header of the answer from the proxy " + at(past_limit) + " is larger than 1024 KiB"},
      {no_http.port(), "no valid answer from the proxy " + at(no_http) + " (bad version)"},
  };
  ScopedEnv no("NO_PROXY", nullptr), no_lc("no_proxy", nullptr);
  for (const Case& c : cases) {
    ScopedEnv env("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(c.proxy_port)).c_str());
    Request req;
    req.method = "POST";
    req.url = "https://state.calmora.invalid/public";
    auto resp = NewTransport()->RoundTrip(req);
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().Text(), "Post \"https://state.calmora.invalid/public\": " + c.error);
  }
}

// A server that answers the first request on each connection and then
// closes the connection as the next request arrives, unanswered: its close
// and that request crossed, as when a server drops a kept connection just
// as the client reuses it.
class ClosingServer {
 public:
  ClosingServer()
      : server_([this](int fd, const std::atomic<bool>& s) {
          const std::string first = RawServer::ReadHead(fd, s);
          {
            std::lock_guard lock(mu_);
            firsts_.push_back(first.substr(0, first.find("\r\n")));
          }
          RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
          const std::string next = RawServer::ReadHead(fd, s);
          if (!next.empty()) ++unanswered_;
        }) {}

  std::string URL(std::string_view path) const { return server_.URL() + std::string(path); }
  int accepted() const { return server_.accepted(); }
  int unanswered() const { return unanswered_; }
  std::vector<std::string> firsts() {
    std::lock_guard lock(mu_);
    return firsts_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> firsts_;
  std::atomic<int> unanswered_{0};
  RawServer server_;
};

TEST(TransportHostileTest, AClosedKeptConnectionResendsQueriesOnlyAndNeverMutations) {
  const Limits limits{std::chrono::seconds(5), std::chrono::seconds(5)};
  auto post = [](std::string url, bool query) {
    Request req;
    req.method = "POST";
    req.url = std::move(url);
    req.body = "{}";
    req.idempotent = query;
    return req;
  };
  {
    // A query on a connection closed as it went out goes once more, on a
    // new connection.
    ClosingServer server;
    auto t = NewTransport(limits);
    for (const char* path : {"/q1", "/q2"}) {
      Request req = post(server.URL(path), true);
      auto resp = t->RoundTrip(req);
      ASSERT_TRUE(resp) << path << ": " << resp.error().Text();
      EXPECT_EQ(resp->body, "{}");
    }
    EXPECT_EQ(server.accepted(), 2);
    EXPECT_EQ(server.unanswered(), 1);
    EXPECT_THAT(server.firsts(),
                ::testing::ElementsAre(StartsWith("POST /q1 "), StartsWith("POST /q2 ")));
  }
  {
    // A mutation never goes out on a kept connection: the server sees it
    // once, as the first request of a new connection.
    ClosingServer server;
    auto t = NewTransport(limits);
    Request query = post(server.URL("/q"), true);
    ASSERT_TRUE(t->RoundTrip(query));
    Request mutation = post(server.URL("/m"), false);
    auto resp = t->RoundTrip(mutation);
    ASSERT_TRUE(resp) << resp.error().Text();
    EXPECT_EQ(server.accepted(), 2);
    EXPECT_EQ(server.unanswered(), 0);
    EXPECT_THAT(server.firsts(),
                ::testing::ElementsAre(StartsWith("POST /q "), StartsWith("POST /m ")));
  }
  {
    // Sent once more, and only once: a new connection closed unanswered
    // is the server's failure.
    RawServer mute([](int fd, const std::atomic<bool>& s) {
      static std::atomic<int> connections{0};
      RawServer::ReadHead(fd, s);
      if (connections++ == 0) {
        RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        RawServer::ReadHead(fd, s);
      }
    });
    auto t = NewTransport(limits);
    Request first = post(mute.URL() + "/q", true);
    ASSERT_TRUE(t->RoundTrip(first));
    Request second = post(mute.URL() + "/q", true);
    auto resp = t->RoundTrip(second);
    ASSERT_FALSE(resp);
    EXPECT_THAT(resp.error().Text(), HasSubstr("no valid answer from 127.0.0.1:"));
    EXPECT_EQ(mute.accepted(), 2);
  }
}

// A listening socket whose queue of connections is full: the kernel drops
// further connection attempts unanswered, as a blackholed address does.
class FullListener {
 public:
  FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 0) != 0) {
      throw std::runtime_error("cannot listen");
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Connects until an attempt stays pending.
    for (int i = 0; i < 8; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      fillers_.push_back(c);
      ::connect(c, reinterpret_cast<sockaddr*>(&addr), len);
      pollfd p{c, POLLOUT, 0};
      if (::poll(&p, 1, 200) == 0) return;
    }
    throw std::runtime_error("the listening queue does not fill");
  }
  ~FullListener() {
    for (int c : fillers_) ::close(c);
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST(TransportAddressTest, AnAddressThatDropsAttemptsGivesWayToTheNext) {
  FullListener blackhole;
  FakeServer server;
  server.server().Post("/public", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.Start();
  conn::Endpoint ep;
  ep.host = "calmora.invalid";
  ep.port = 1;
  ep.addresses = {{"127.0.0.1", blackhole.port()}, {"127.0.0.1", server.port()}};
  auto c = conn::Open(ep);
  conn::Exchange ex;
  ex.method = "POST";
  ex.target = "/public";
  ex.headers = {{"Host", "calmora.invalid"}};
  ex.body = "{}";
  // Far longer than the step to the next address, far shorter than the
  // kernel's patience with unanswered attempts.
  ex.connect = std::chrono::seconds(10);
  ex.idle = std::chrono::seconds(10);
  int status = 0;
  std::string body;
  ex.on_head = [&](int s, const conn::Fields&) { status = s; };
  ex.on_data = [&](std::string_view p) {
    body.append(p);
    return true;
  };
  const conn::Outcome out = c->Send(ex);
  EXPECT_EQ(out.failure, conn::Failure::kNone) << out.detail;
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "{}");

  // With no address left to give way to, the connect limit ends the wait.
  conn::Endpoint only = ep;
  only.addresses = {{"127.0.0.1", blackhole.port()}};
  auto lone = conn::Open(only);
  ex.connect = std::chrono::milliseconds(600);
  const conn::Outcome timed_out = lone->Send(ex);
  EXPECT_EQ(timed_out.failure, conn::Failure::kConnectionTimeout);
}

}  // namespace
}  // namespace calmora::http
