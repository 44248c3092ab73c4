/*
 * Tests the authentication stage against a recording next stage: one case checks the headers and
 * the identity of the request passed on, the other that an error returns intact.
 */
#include "graph/publicclient/auth_transport.h"

#include <gtest/gtest.h>

namespace calmora::graph::publicclient {
namespace {

// The next stage: records what it was given and answers as told.
class Recorder final : public http::Transport {
 public:
  Result<http::Response> RoundTrip(http::Request& request) override {
    // The address serves only for comparing identity; the headers are copied, so they show the
    // request as it was at this moment.
    seen = &request;
    headers = request.headers;
    // Failing comes after the recording, so the error case can still check the headers.
    if (fail) return Fail(*fail);
    http::Response r;
    r.status = 418;
    r.body = "teapot";
    return r;
  }
  const http::Request* seen = nullptr;
  http::Headers headers;
  std::optional<Error> fail;
};

TEST(AuthTransportTest, SetsCredentialsAndPassesTheSameRequestOn) {
  auto next = std::make_shared<Recorder>();
  auto stage = AuthTransport(trace::NewTracer({trace::Writer(trace::DiscardSink())}), next, "k3y");
  http::Request req;
  req.headers.Set("Authorization", "Basic old");
  req.headers.Set("content-type", "application/json; charset=utf-8");
  req.headers.Set("Accept", "application/json; charset=utf-8");
  auto resp = stage->RoundTrip(req);
  ASSERT_TRUE(resp);
  EXPECT_EQ(resp->status, 418);
  EXPECT_EQ(resp->body, "teapot");
  EXPECT_EQ(next->seen, &req) << "no copy of the request";

  const auto& f = next->headers.fields();
  // Three fields were set and the stage set two of them again. A count of three shows that
  // "content-type" was replaced by "Content-Type" despite its case, not joined by a second field.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(next->headers.Get("Authorization"), "Bearer k3y");
  EXPECT_EQ(next->headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(next->headers.Get("Accept"), "application/json; charset=utf-8");
}

TEST(AuthTransportTest, ErrorsComeBackUnchanged) {
  auto next = std::make_shared<Recorder>();
  next->fail = Error("no route");
  // Neither a null tracer nor an empty key stops the request.
  auto stage = AuthTransport(nullptr, next, "");
  http::Request req;
  auto resp = stage->RoundTrip(req);
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().SameAs(*next->fail));
  EXPECT_EQ(next->headers.Get("Authorization"), "Bearer ");
}

}  // namespace
}  // namespace calmora::graph::publicclient
