#include "graph/publicclient/parse_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "graph/publicclient/client.h"

namespace calmora::graph::publicclient {
namespace {

struct Numbered {
  int N = 0;
  static constexpr auto kMembers = std::make_tuple(json::Member("n", &Numbered::N));
};

// Counts the elements, those of the parts decoded apart included.
struct CountNumbered final : ElementReceiver<Numbered> {
  std::size_t elements = 0;
  Status Begin() override {
    elements = 0;
    return Ok();
  }
  Status Element(const Numbered&) override {
    ++elements;
    return Ok();
  }
  std::unique_ptr<ElementReceiver<Numbered>> Part() override {
    return std::make_unique<CountNumbered>();
  }
  void Join(ElementReceiver<Numbered>& part) override {
    elements += static_cast<CountNumbered&>(part).elements;
  }
};

// A parse given up on before the answer's end: the destructor stops the
// parsing thread wherever it stands (waiting for more, or with blocks and
// parts still queued), and the parser, the receiving thread's again, has
// seen no more than was pushed. Small limits make many blocks and parts.
TEST(ParseAheadTest, GivenUpBeforeTheEndStopsItsThread) {
  std::string answer = R"({"data":{"items":[)";
  for (int i = 0; i < 20000; ++i)
    answer += (i > 0 ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
  answer += "]}}";
  ParseAheadLimits limits;
  limits.block = 1 << 12;
  limits.bound = 1 << 14;
  limits.part_after = 1 << 13;
  limits.part = 1 << 12;
  limits.part_max = 1 << 14;
  for (const std::size_t pushed :
       {std::size_t{0}, std::size_t{100}, limits.block + 1, answer.size() / 2, answer.size() - 1}) {
    CountNumbered each;
    EachSink<Numbered> sink("items", each);
    std::vector<GraphQLError> errors;
    AnswerParser parser(sink, errors);
    {
      ParseAhead ahead(parser, sink, limits);
      ASSERT_TRUE(ahead.Start());
      for (std::size_t at = 0; at < pushed; at += 1000) {
        ASSERT_TRUE(ahead.Push(
            std::string_view(answer).substr(at, std::min<std::size_t>(1000, pushed - at))));
      }
    }
    const Status st = parser.Finish();
    ASSERT_FALSE(st) << pushed;
    EXPECT_EQ(st.error().Text(), "unexpected end of JSON input") << pushed;
    const auto closed =
        static_cast<std::size_t>(std::count(answer.begin(), answer.begin() + pushed, '}'));
    EXPECT_LE(each.elements, closed) << pushed;
  }
}

}  // namespace
}  // namespace calmora::graph::publicclient
