// The cluster list read two ways from the same answer: element by element
// from the parser's events into one reused record (what list-clusters
// does), and as a decoded list whose elements are parsed trees first. Both
// must end alike: the same error text, or the same records in the same
// order. Both are fed in pieces of the size the input chooses (the byte
// offset that a syntax error names can move by one with the cut of the
// pieces, in either way of reading).
//
// Input: one byte of piece size, then the body of the answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/http/transport.h"
#include "base/json/codec.h"
#include "fuzz/check.h"
#include "graph/publicclient/client.h"
#include "graph/publicclient/graphql.h"
#include "graph/publicclient/records.h"

namespace {

using namespace calmora;
using namespace calmora::graph::publicclient;
using calmora::fuzz::Check;

// Answers every request with the body, in pieces of the given size.
class CannedTransport : public http::Transport {
 public:
  CannedTransport(std::size_t piece, std::string_view body) : piece_(piece), body_(body) {}

  Result<http::Response> RoundTrip(http::Request& request) override {
    http::Response resp;
    resp.status = 200;
    resp.headers.Set("Content-Length", std::to_string(body_.size()));
    if (request.head_sink) request.head_sink(resp.status, resp.headers);
    for (std::size_t at = 0; at < body_.size(); at += piece_) {
      if (!request.body_sink(body_.substr(at, piece_))) break;
    }
    return resp;
  }

 private:
  std::size_t piece_;
  std::string_view body_;
};

// A record's full JSON form, or why it has none.
std::string Text(const Cluster& c) {
  Result<std::string> text = json::EncodeToString(c);
  return text ? *text : "no JSON form: " + text.error().Text();
}

class Collect final : public ElementReceiver<Cluster> {
 public:
  Status Begin() override {
    texts.clear();
    return Ok();
  }
  Status Element(const Cluster& c) override {
    texts.push_back(Text(c));
    return Ok();
  }
  std::vector<std::string> texts;
};

Client ClientOver(std::size_t piece, std::string_view body) {
  auto transport = std::make_shared<CannedTransport>(piece, body);
  return Client(std::make_shared<Runner>("http://fuzz/public", transport), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = 1 + std::size_t{data[0]} % 64 * 13;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Context ctx = Context::Background();

  Collect events;
  const Status by_events = ClientOver(piece, body).ClustersEach(ctx, nullptr, events);
  const Result<std::vector<Cluster>> by_trees = ClientOver(piece, body).Clusters(ctx, nullptr);

  const std::string events_said = by_events ? "success" : by_events.error().Text();
  const std::string trees_said = by_trees ? "success" : by_trees.error().Text();
  if (events_said != trees_said) {
    std::fprintf(stderr, "events: %s\ntrees:  %s\n", events_said.c_str(), trees_said.c_str());
  }
  Check(events_said == trees_said, "both ways succeed, or fail alike");
  if (!by_trees) {
    return 0;
  }
  Check(events.texts.size() == by_trees->size(), "both ways give as many clusters");
  for (std::size_t i = 0; i < events.texts.size(); ++i) {
    Check(events.texts[i] == Text((*by_trees)[i]), "both ways give the same cluster");
  }
  return 0;
}
