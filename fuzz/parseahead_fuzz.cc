// The cluster list read in one pass on one thread, and read through the
// parse-ahead: the answer carried to a second thread in blocks, parts of the
// list decoded on the receiving thread and handed over where the parsing
// thread agrees, the rest read in line. The limits are shrunk so that a
// few hundred bytes make many blocks and parts. Both must end alike: the
// same error text (offsets included, save for the parser's own placing of a
// fault by where the text was cut: see Alike), the same GraphQL errors and
// the same records in the same order.
//
// Input: one byte of chunk size, one byte choosing the limits, then the
// body of the answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "fuzz/check.h"
#include "fuzz/cluster_texts.h"
#include "graph/publicclient/answer.h"
#include "graph/publicclient/client.h"
#include "graph/publicclient/parse_ahead.h"
#include "graph/publicclient/records.h"

namespace {

using namespace calmora;
using namespace calmora::graph::publicclient;
using calmora::fuzz::Check;

using calmora::fuzz::Collect;
using calmora::fuzz::Text;

std::string Outcome(const Status& st, const std::vector<GraphQLError>& errors,
                    const Collect& each) {
  std::string out = st ? "success" : st.error().Text();
  for (const GraphQLError& e : errors) out += "\nerror: " + e.Message;
  for (const std::string& t : each.texts) out += "\n" + t;
  return out;
}

// The JSON parser names a lone trailing surrogate (an escape in
// \uDC00-\uDFFF with no leading one) "illegal leading surrogate" at the
// escape when it has the escape whole, and "illegal trailing surrogate" past
// its digits when the text was cut inside it. One name for both here.
std::string OneSurrogateName(std::string s) {
  constexpr std::string_view kLeading = "illegal leading surrogate";
  constexpr std::string_view kTrailing = "illegal trailing surrogate";
  if (const std::size_t at = s.find(kLeading); at != std::string::npos) {
    s.replace(at, kLeading.size(), kTrailing);
  }
  return s;
}

// Whether two outcomes are alike: the same, or the same but for the byte
// offset of a syntax error, a few bytes apart. The JSON parser places some
// faults by how it was handed the text: a bad literal ("tx") at its first
// byte when it has the whole literal in hand, at the bad byte when the text
// was cut inside it; so does a single pass cut by the network. Those are a
// literal's or an escape's length apart at most.
bool Alike(const std::string& one, const std::string& other) {
  if (one == other) return true;
  const std::string a = OneSurrogateName(one), b = OneSurrogateName(other);
  constexpr std::string_view kAt = "(at byte ";
  const std::size_t at_a = a.find(kAt), at_b = b.find(kAt);
  if (at_a == std::string::npos || at_a != at_b) return false;
  const std::size_t end_a = a.find(')', at_a), end_b = b.find(')', at_b);
  if (end_a == std::string::npos || end_b == std::string::npos) return false;
  if (a.substr(0, at_a) != b.substr(0, at_b) || a.substr(end_a) != b.substr(end_b)) return false;
  const long n_a = std::strtol(a.c_str() + at_a + kAt.size(), nullptr, 10);
  const long n_b = std::strtol(b.c_str() + at_b + kAt.size(), nullptr, 10);
  return n_a - n_b <= 6 && n_b - n_a <= 6;
}

// Feeds `body` in chunks of `chunk` bytes, through `ahead` when given, as
// the runner does.
std::string Read(std::string_view body, std::size_t chunk, const ParseAheadLimits* limits,
                 int* joined) {
  Collect each;
  EachSink<Cluster> sink("clusters", each);
  std::vector<GraphQLError> errors;
  AnswerParser parser(sink, errors);
  std::unique_ptr<ParseAhead> ahead;
  if (limits != nullptr) {
    ahead = std::make_unique<ParseAhead>(parser, sink, *limits);
    Check(ahead->Start(), "a thread can be had");
  }
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string_view piece = body.substr(at, chunk);
    if (!(ahead ? ahead->Push(piece) : parser.Feed(piece))) break;
  }
  const Status handed = ahead ? ahead->Finish() : Ok();
  const Status st = handed ? parser.Finish() : handed;
  if (joined != nullptr) *joined = each.joined;
  return Outcome(st, errors, each);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = 1 + data[0] % 97;
  const std::uint8_t shape = data[1];
  const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

  // Blocks of 16 to 136 bytes; parts begin whenever they can (or once a
  // block waits), end past 1 to 4 blocks, and give up past twice that.
  ParseAheadLimits limits;
  limits.block = 16 + static_cast<std::size_t>(shape % 16) * 8;
  limits.bound = limits.block * (1 + shape / 16 % 4);
  limits.part_after = shape & 0x40 ? limits.block : 0;
  limits.part = limits.block * (1 + shape / 16 % 4);
  limits.part_max = 2 * limits.part;

  const std::string one_pass = Read(body, chunk, nullptr, nullptr);
  int joined = 0;
  const std::string ahead = Read(body, chunk, &limits, &joined);
  const bool alike = Alike(one_pass, ahead);
  if (!alike) {
    std::fprintf(stderr, "one pass: %s\nahead:    %s\n", one_pass.c_str(), ahead.c_str());
  }
  Check(alike, "the parse-ahead gives what one pass gives");
  if (std::getenv("PARSEAHEAD_FUZZ_VERBOSE") != nullptr) {
    std::fprintf(stderr, "parts joined: %d\n", joined);
  }
  return 0;
}
