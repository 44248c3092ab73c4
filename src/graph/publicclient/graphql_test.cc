#include "graph/publicclient/graphql.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "base/http/testing.h"
#include "graph/publicclient/auth_transport.h"
#include "graph/publicclient/operations.h"

namespace calmora::graph::publicclient {
namespace {

using http::testing::FakeServer;
using http::testing::RawServer;
using http::testing::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Doubles as a marker: the wire test expects it in the Authorization header, and the failure tests
// search error texts for it, so it must be a string that no message would contain by chance.
constexpr char kKey[] = "sekret-key-0123";

// A result record with one field, as operations decode into.
struct Thing {
  int N = 0;
  std::string Pad;
  // Pairs the JSON names with the fields for the codec. The answer table below also decodes "X"
  // and "N", so the case of a name does not matter when reading.
  static constexpr auto kMembers =
      std::make_tuple(json::Member("n", &Thing::N), json::Member("pad", &Thing::Pad));
};
struct Result1 {
  Thing X;
  static constexpr auto kMembers = std::make_tuple(json::Member("x", &Result1::X));
};

// The production stack below the runner: bearer stage over the network.
std::shared_ptr<http::Transport> Stack(http::Limits limits = {}) {
  return AuthTransport(nullptr, http::NewTransport(limits), kKey);
}

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler reads status_ and answer_ when a request arrives, not when it is registered, so
    // one test can run many cases against the same server. It keeps only the latest request, while
    // requests_ counts them all.
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      last_ = req;
      ++requests_;
      res.status = status_;
      res.set_content(answer_, "application/json");
    });
    server_.Start();
  }

  // Builds a new runner and transport stack for each call, so cases share the server but no runner
  // state.
  Status Run(const GraphQLRequest& req, Result1& out, const Context& ctx = Context::Background()) {
    Runner r(server_.URL() + "/public", Stack());
    return r.Run(ctx, req, out);
  }

  // Declared before server_ so that both are in place when the server is built and outlive it, as
  // members are destroyed in reverse order. Both spellings of the variable are covered.
  ScopedEnv no_proxy_{"HTTP_PROXY", nullptr}, no_proxy_lc_{"http_proxy", nullptr};
  FakeServer server_;
  httplib::Request last_;
  int requests_ = 0;
  int status_ = 200;
  // An empty object is a successful answer: it has neither data nor errors, so the record keeps
  // its initial values.
  std::string answer_ = "{}";
};

TEST_F(RunnerTest, WireFormat) {
  GraphQLRequest plain("query { x { n } }");
  Result1 out;
  ASSERT_TRUE(Run(plain, out));
  // Without any Var call the variables are null, not an empty object, and the body ends with a
  // newline. The comparison is byte for byte.
  EXPECT_EQ(last_.body, "{\"query\":\"query { x { n } }\",\"variables\":null}\n");
  EXPECT_EQ(last_.target, "/public");
  EXPECT_EQ(last_.get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(last_.get_header_value("Accept"), "application/json; charset=utf-8");
  EXPECT_EQ(last_.get_header_value("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(last_.get_header_value("User-Agent"), "");
  EXPECT_EQ(last_.get_header_value("Content-Length"), std::to_string(last_.body.size()));

  // Covers the characters that need an escape: angle brackets, ampersand, quotes, control
  // characters and the line separator U+2028.
  GraphQLRequest vars("q <a> & \"b\"\n\t\u2028");
  vars.Var("b", std::string("x<y"));
  vars.Var("a", 1);
  // An empty optional still counts as a set variable and is sent as null rather than left out.
  vars.Var("B", std::optional<int>());
  vars.Var("a", 2);  // replaces
  vars.Header().Set("X-Extra", "1");
  ASSERT_TRUE(Run(vars, out));
  // Names come out in byte order, not in the order of the calls: "B" (0x42), "a" (0x61), "b"
  // (0x62). The second value for "a" took the place of the first, so the name appears once.
  EXPECT_EQ(last_.body,
            "{\"query\":\"q \\u003ca\\u003e \\u0026 \\\"b\\\"\\n\\t\\u2028\","
            "\"variables\":{\"B\":null,\"a\":2,\"b\":\"x\\u003cy\"}}\n");
  EXPECT_EQ(last_.get_header_value("X-Extra"), "1");
}

TEST_F(RunnerTest, AnswersAndTheirOutcomes) {
  // Far past the limit of 1000 levels. It is tried both inside "data" and inside a member the
  // answer parser skips, since the limit has to hold on both paths.
  const std::string deep(100'000, '[');
  struct Case {
    int status;
    std::string answer;
    std::string error;  // "" for success
    // Checked after failures too: in the first case the error list fails the call, yet the record
    // keeps the 1 decoded from the data.
    int n;              // what the record holds afterwards
  };
  // The rows follow the order of decisions in Send. A body that does not decode is a decoding
  // error under status 200 and a status error otherwise, so "not json" reads differently with 200
  // and 500. Once the body decodes, the status is not consulted: 500 with an error list reports
  // "boom", and 503 with an empty object succeeds.
  const Case cases[] = {
      {200, R"({"data":{"x":{"n":1}},"errors":[{"message":"first"},{"message":"second"}]})",
       "graphql: first", 1},
      {500, R"({"errors":[{"message":"boom","path":["x"]}]})", "graphql: boom", 0},
      {503, "{}", "", 0},
      {401, "Unauthorized", "graphql: server returned a non-200 status code: 401", 0},
      {302, "<html>moved</html>", "graphql: server returned a non-200 status code: 302", 0},
      {200, "", "decoding response: unexpected end of JSON input", 0},
      {200, "  \n", "decoding response: unexpected end of JSON input", 0},
      {200, R"({"data":null})", "", 0},
      {200, "null", "", 0},
      {200, R"({"data":{"x":{"n":2}}} trailing {{{ garbage)", "", 2},
      {200, R"({"Data":{"X":{"N":3}},"ERRORS":null,"extensions":{}})", "", 3},
      {200, "not json", "decoding response: json: syntax error (at byte 0)", 0},
      {500, "not json", "graphql: server returned a non-200 status code: 500", 0},
      {200, R"({"data":{"x":)" + deep, "decoding response: json: nesting deeper than 1000 levels",
       0},
      {200, R"({"skipped":)" + deep, "decoding response: json: nesting deeper than 1000 levels", 0},
      {200, "{\"data\":{\"x\":{\"pad\":\"\xff\xfe\"}}}", "decoding response: json: ", 0},
      {200, R"({"data":{"x":"text"}})", "decoding response: json: cannot unmarshal", 0},
      {200, R"({"data":[1]})", "decoding response: json: cannot unmarshal", 0},
      {200, R"([])", "decoding response: json: cannot unmarshal array into the answer", 0},
      {200, R"({"errors":"no"})", "decoding response: json: cannot unmarshal", 0},
      {200, R"({"errors":[]})", "", 0},
  };
  for (const Case& c : cases) {
    status_ = c.status;
    answer_ = c.answer;
    // A fresh record per case, so a leftover value from the previous answer cannot satisfy the
    // check on N.
    Result1 out;
    Status st = Run(GraphQLRequest("query { x { n } }"), out);
    // Cut to 60 characters because two of the answers carry 100,000 brackets.
    const std::string label = std::to_string(c.status) + " " + c.answer.substr(0, 60);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << label << ": " << st.error().Text();
    } else {
      ASSERT_FALSE(st) << label;
      // Only the start is compared, so a row may leave out the parser's further detail.
      EXPECT_THAT(st.error().Text(), StartsWith(c.error)) << label;
      EXPECT_THAT(st.error().Text(), Not(HasSubstr(kKey)));
    }
    EXPECT_EQ(out.X.N, c.n) << label;
  }
}

// The real status of every answer that is not 200 and not JSON; a redirect
// is not followed and says where it points.
TEST(RunnerStatusTest, NamesTheStatusAndWhereARedirectPoints) {
  struct Case {
    int status;
    // Empty means that the reply carries no Location header.
    std::string location;
    std::string error;
  };
  const Case cases[] = {
      {204, "", "graphql: server returned a non-200 status code: 204"},
      {301, "https://elsewhere.example/public",
       "graphql: server returned a non-200 status code: 301 (redirected to "
       "\"https://elsewhere.example/public\")"},
      {307, "/v2/public",
       "graphql: server returned a non-200 status code: 307 (redirected to \"/v2/public\")"},
  };
  ScopedEnv no_proxy{"HTTP_PROXY", nullptr}, no_proxy_lc{"http_proxy", nullptr};
  for (const Case& c : cases) {
    FakeServer server;
    int requests = 0;
    server.server().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.status = c.status;
      if (!c.location.empty()) res.set_header("Location", c.location);
      // A 204 reply has no body by definition. The runner then finds no JSON value, which leads to
      // the same status error as the HTML does for the redirects.
      if (c.status != 204) res.set_content("<html>gone</html>", "text/html");
    });
    server.Start();
    Runner r(server.URL() + "/public", Stack());
    Result1 out;
    Status st = r.Run(Context::Background(), GraphQLRequest("query { x { n } }"), out);
    ASSERT_FALSE(st) << c.status;
    EXPECT_EQ(st.error().Text(), c.error);
    EXPECT_EQ(requests, 1) << "redirects are not followed";
  }
}

// Only a query may be sent once more on a new connection when the kept one
// turns out closed: each operation says at compile time whether it is one,
// and the runner passes that on to the transport.
TEST(RunnerQueryTest, OnlyQueriesAreMarkedAsChangingNothing) {
  // Checked by the compiler, so an operation marked wrongly breaks the build rather than a test
  // run.
  static_assert(kOrganizations.query && kClusters.query && kCluster.query);
  static_assert(!kClusterCreate.query && !kClusterTerminate.query && !kClusterPause.query &&
                !kClusterResume.query);
  // Leading white space is skipped and a bare brace counts as a query, but the keyword must end
  // there: "queryx" does not count. When the document opens with a comment, the word "query"
  // inside it does not count either.
  const std::pair<Operation, bool> documents[] = {
      {{"query { x { n } }", "x"}, true},
      {{"\n  { x { n } }", "x"}, true},
      {{"query q($p: P) { x(p: $p) { n } }", "x"}, true},
      {{"query{ x }", "x"}, true},
      {{"mutation { x }", "x"}, false},
      {{"# query\nmutation m($a: A!) { x(a: $a) }", "x"}, false},
      {{"subscription { x }", "x"}, false},
      {{"queryx { x }", "x"}, false},
      {{"", "x"}, false},
  };
  for (const auto& [op, query] : documents) EXPECT_EQ(op.query, query) << op.document;

  // Takes the place of the network and notes the flag it was handed.
  class Recorder final : public http::Transport {
   public:
    Result<http::Response> RoundTrip(http::Request& req) override {
      idempotent = req.idempotent;
      // The runner reads the answer from body_sink, not from the returned response. Without this
      // call the parser would see an empty answer and Run would fail.
      req.body_sink(R"({"data":{}})");
      http::Response resp;
      resp.status = 200;
      return resp;
    }
    bool idempotent = false;
  };
  for (const bool query : {true, false}) {
    auto recorder = std::make_shared<Recorder>();
    // Starts as the opposite of the expected value, so the check passes only if RoundTrip really
    // stored the flag.
    recorder->idempotent = !query;
    Runner r("http://127.0.0.1:1/public", recorder);
    Result1 out;
    ASSERT_TRUE(r.Run(Context::Background(), GraphQLRequest("{ x { n } }", query), out));
    EXPECT_EQ(recorder->idempotent, query);
  }
}

// A status below 100 is no HTTP status: reported as the status it is,
// whatever the body holds.
TEST(RunnerStatusTest, AStatusBelow100IsANon200Status) {
  RawServer server([](int fd, const std::atomic<bool>& s) {
    RawServer::ReadHead(fd, s);
    // The body is complete, its 17 bytes matching the announced length, and is valid JSON, so
    // neither a cut-off answer nor bad syntax explains the error.
    RawServer::WriteAll(fd, "HTTP/1.1 020 OK\r\nContent-Length: 17\r\n\r\n{\"data\":{\"x\":{}}}");
    RawServer::Wait(s);
  });
  ScopedEnv no_proxy{"HTTP_PROXY", nullptr}, no_proxy_lc{"http_proxy", nullptr};
  Runner r(server.URL() + "/public", Stack());
  Result1 out;
  Status st = r.Run(Context::Background(), GraphQLRequest("query { x { n } }"), out);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "graphql: server returned a non-200 status code: 20");
}

TEST_F(RunnerTest, NothingIsSentWhenTheRequestCannotBeMade) {
  Result1 out;
  auto cancelled = Context::Background().WithCancel();
  cancelled.Cancel();
  Status st = Run(GraphQLRequest("q"), out, cancelled);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "context canceled");

  GraphQLRequest bad("q");
  // Var itself reports nothing: it stores the encoding failure under the name, and Body returns it
  // when the request is run.
  bad.Var("v", std::nan(""));
  st = Run(bad, out);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("encode body: json: unsupported value: NaN"));

  GraphQLRequest with_file("q");
  with_file.File("f", "a.txt", "content");
  st = Run(with_file, out);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "cannot send files with PostFields option");

  // The three requests above were refused before the transport was called, so the server saw none
  // of them.
  EXPECT_EQ(requests_, 0);

  // The runner takes its endpoint unchecked; the bad address, with its bracket left open, shows up
  // only when the request is run.
  Runner unparsable("http://[::1/public", Stack());
  st = unparsable.Run(Context::Background(), GraphQLRequest("q"), out);
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Text(), StartsWith("parse \"http://[::1/public\": "));
}

TEST_F(RunnerTest, LargeAnswerIsStreamed) {
  // 200 MB inside one string member, sent in pieces.
  constexpr std::size_t kPad = 200u << 20;
  FakeServer big;
  big.server().Post("/big", [](const httplib::Request&, httplib::Response& res) {
    // A chunked reply announces no length, so parsing ahead cannot start from the headers, only
    // once enough of the body has come in.
    res.set_chunked_content_provider(
        "application/json", [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
          static const std::string block(1 << 16, 'a');
          // The provider is called repeatedly and keeps its progress in sent. The first call
          // writes the 27 bytes that open the string and then a block; 3,200 blocks of 65,536
          // bytes make exactly kPad, and the next call closes the string and the three objects.
          if (sent == 0) sink.write("{\"data\":{\"x\":{\"n\":7,\"pad\":\"", 27);
          if (sent < kPad) {
            sink.write(block.data(), block.size());
            sent += block.size();
          } else {
            sink.write("\"}}}", 4);
            sink.done();
          }
          return true;
        });
  });
  big.Start();
  Runner r(big.URL() + "/big", Stack());
  Result1 out;
  Status st = r.Run(Context::Background(), GraphQLRequest("q"), out);
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_EQ(out.X.N, 7);
  EXPECT_EQ(out.X.Pad.size(), kPad);
}

TEST(RunnerFailureTest, BrokenAndSilentServers) {
  ScopedEnv no_proxy("HTTP_PROXY", nullptr), no_proxy_lc("http_proxy", nullptr);
  // Short limits, because the silent server's case ends only when one of them runs out.
  const http::Limits quick{std::chrono::milliseconds(300), std::chrono::milliseconds(300)};
  struct Case {
    const char* name;
    RawServer::Script script;
    const char* error;
  };
  const Case cases[] = {
      {"never answers", [](int, const std::atomic<bool>& s) { RawServer::Wait(s); },
       "no data from 127.0.0.1"},
      {"closes in the middle of the body",
       [](int fd, const std::atomic<bool>& s) {
         RawServer::ReadHead(fd, s);
         RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":{\"x\"");
       },
       "reading body: the answer from 127.0.0.1:"},
      {"closes in the middle of a complete value",
       [](int fd, const std::atomic<bool>& s) {
         RawServer::ReadHead(fd, s);
         // The two bytes are a complete JSON value, yet 100 were announced. The call must still
         // fail, which holds because Send looks at the body error before it asks the parser for
         // its result.
         RawServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{}");
       },
       "reading body: "},
      {"refuses", nullptr, "cannot connect to 127.0.0.1:"},
  };
  for (const Case& c : cases) {
    // Stays null for the case without a script, which leaves the URL at port 1, where a refused
    // connection is expected. Otherwise the server lives until the end of the iteration, past the
    // run that uses it.
    std::unique_ptr<RawServer> server;
    std::string url = "http://127.0.0.1:1/public";
    if (c.script) {
      server = std::make_unique<RawServer>(c.script);
      url = server->URL() + "/public";
    }
    Runner r(url, Stack(quick));
    Result1 out;
    Status st = r.Run(Context::Background(), GraphQLRequest("q"), out);
    ASSERT_FALSE(st) << c.name;
    EXPECT_THAT(st.error().Text(), HasSubstr(c.error)) << c.name;
    EXPECT_THAT(st.error().Text(), Not(HasSubstr(kKey))) << c.name;
  }
}

}  // namespace
}  // namespace calmora::graph::publicclient
