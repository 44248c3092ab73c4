// The cluster list read two ways from the same answer: element by element
// from the parser's events into one reused record (what list-clusters
// does), and as a decoded list whose elements are parsed trees first. Both
// must end alike: the same error text, or the same records in the same
// order. Both are fed in pieces of the size the input chooses (the byte
// offset that a syntax error names can move by one with the cut of the
// pieces, in either way of reading).
//
// A third way checks the hand-over of long lists, where parts of the
// list are decoded apart on the receiving thread: at pairs of guessed
// element starts that the input chooses, the text between is decoded apart
// and taken when both sides agree, or read in line otherwise. The outcome
// must be what reading it all in line, cut at the same places, gives.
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
#include "fuzz/cluster_texts.h"
#include "graph/publicclient/answer.h"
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

using calmora::fuzz::Collect;
using calmora::fuzz::Text;

// The answer read in line, cut before `from` and `to`; with `apart`, the
// text between is decoded apart and handed over where both sides agree.
std::string ReadCut(std::string_view body, std::size_t from, std::size_t to, bool apart) {
  Collect each;
  EachSink<Cluster> sink("clusters", each);
  std::vector<GraphQLError> errors;
  AnswerParser parser(sink, errors);
  const std::string_view part_text = body.substr(from, to - from);
  bool more = parser.Feed(body.substr(0, from));
  if (more) {
    std::unique_ptr<DataSink> part = apart ? sink.Part() : nullptr;
    if (part != nullptr && !DecodePart(*part, part_text)) part.reset();
    more = parser.Take(part_text, part.get());
  }
  if (more) parser.Feed(body.substr(to));
  const Status st = parser.Finish();
  std::string out = st ? "success" : st.error().Text();
  for (const GraphQLError& e : errors) out += "\nerror: " + e.Message;
  for (const std::string& t : each.texts) out += "\n" + t;
  return out;
}

Client ClientOver(std::size_t piece, std::string_view body) {
  auto transport = std::make_shared<CannedTransport>(piece, body);
  return Client(std::make_shared<Runner>("http://fuzz/public", transport), nullptr);
}

}  // namespace

namespace {

// Up to eight pairs of guessed element starts, chosen by `seed`.
void HandOver(std::uint8_t seed, std::string_view body) {
  std::vector<std::size_t> starts;
  for (std::size_t at = FindElementStart(body, 0);
       at != std::string_view::npos && starts.size() < 64; at = FindElementStart(body, at + 1)) {
    starts.push_back(at);
  }
  for (std::size_t k = 0; k < 8 && starts.size() >= 2; ++k) {
    const std::size_t i = (seed + k * 7) % (starts.size() - 1);
    const std::size_t j = i + 1 + (seed / 3 + k) % (starts.size() - 1 - i);
    const std::string in_line = ReadCut(body, starts[i], starts[j], false);
    const std::string handed = ReadCut(body, starts[i], starts[j], true);
    if (in_line != handed) {
      std::fprintf(stderr, "in line: %s\nhanded:  %s\n", in_line.c_str(), handed.c_str());
    }
    Check(in_line == handed, "a part handed over gives what reading it in line gives");
  }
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
  HandOver(data[0], body);
  if (!by_trees) {
    return 0;
  }
  Check(events.texts.size() == by_trees->size(), "both ways give as many clusters");
  for (std::size_t i = 0; i < events.texts.size(); ++i) {
    Check(events.texts[i] == Text((*by_trees)[i]), "both ways give the same cluster");
  }
  return 0;
}
