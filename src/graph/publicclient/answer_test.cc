// The pieces that let a long list be decoded partly apart: guessing where an
// element begins, decoding a part of elements on its own, and telling
// whether the answer's parser stands where such a part may take over.
#include "graph/publicclient/answer.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <string>
#include <vector>

#include "base/json/reader.h"

namespace calmora::graph::publicclient {
namespace {

// The field "items" taken element by element; each element is kept as its
// compact text, and an element that is not an object is refused.
class TextSink final : public DataSink {
 public:
  std::string_view Field() const override { return "items"; }
  bool ByElement() const override { return true; }
  Status Element(const boost::json::value& v) override {
    if (!v.is_object()) return Fail("not an object");
    elements.push_back(boost::json::serialize(v));
    return Ok();
  }
  Status Value(const boost::json::value&) override { return Ok(); }
  void Join(DataSink& part) override {
    const auto& more = static_cast<TextSink&>(part).elements;
    elements.insert(elements.end(), more.begin(), more.end());
  }
  std::vector<std::string> elements;
};

TEST(ElementStart, IsABraceAfterACommaAfterABrace) {
  const struct {
    std::string text;
    std::size_t from, want;
  } cases[] = {
      {R"([{"a":1},{"b":2}])", 0, 9},
      {"[{\"a\":1} ,\n\t{\"b\":2}]", 0, 12},
      {R"([{"a":1},{"b":2},{"c":3}])", 10, 17},
      {R"([{"a":1},{"b":2}])", 10, std::string::npos},
      {R"([{"a":[1]},[{"b":2}]])", 0, std::string::npos},  // a list, not an object
      {R"([1,{"b":2}])", 0, std::string::npos},            // not after an object
      {R"({"a":{"b":1}{"c":2}})", 0, std::string::npos},   // no comma
      // Only a guess: the text does not tell a string from the list's level.
      {R"([{"a":"},{"}])", 0, 9},
  };
  for (const auto& c : cases) EXPECT_EQ(FindElementStart(c.text, c.from), c.want) << c.text;
}

TEST(DecodePart, TakesWholeElementsEndedByAComma) {
  const struct {
    std::string text;
    bool ok;
    std::vector<std::string> elements;  // when ok
  } cases[] = {
      {R"({"n":1},{"n":2},)", true, {R"({"n":1})", R"({"n":2})"}},
      {"{\"n\":1} ,\n ", true, {R"({"n":1})"}},
      {R"({"n":1},{"n":2})", false, {}},           // no comma after the last
      {R"({"n":1}],"more":{"x":1},)", false, {}},  // the list ends in it
      {R"({"n":1},"x",)", false, {}},              // an element the sink refuses
      {R"({\"n\":1},)", false, {}},                // it began inside a string
      {R"({"n":"a},{"b":2},)", false, {}},         // it ends inside one
      {R"({"n":[{"a":1},{"b":2},)", false, {}},    // or deeper than the list
      {R"( {"n":1},)", false, {}},                 // not at an element's brace
      {R"({"n":1},{"n":2},{"n":)", false, {}},
  };
  for (const auto& c : cases) {
    TextSink part;
    EXPECT_EQ(DecodePart(part, c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(part.elements, c.elements) << c.text;
    }
  }
}

// Nesting is counted as in the whole answer, where the list lies three
// containers deep: a part holds what the answer would, to the level.
TEST(DecodePart, CountsNestingAsTheWholeAnswerDoes) {
  bool taken = false, refused = false;
  for (std::size_t depth = json::kMaxDepth - 3; depth <= json::kMaxDepth + 3; ++depth) {
    // An element nested `depth` containers deep in the answer.
    const std::size_t lists = depth - 4;
    const std::string element =
        R"({"x":)" + std::string(lists, '[') + std::string(lists, ']') + "}";
    TextSink whole;
    std::vector<GraphQLError> errors;
    AnswerParser parser(whole, errors);
    parser.Feed(R"({"data":{"items":[{"n":0},)" + element + "]}}");
    const bool answer_ok = static_cast<bool>(parser.Finish());
    (answer_ok ? taken : refused) = true;
    TextSink part;
    EXPECT_EQ(DecodePart(part, element + ","), answer_ok) << depth;
  }
  EXPECT_TRUE(taken && refused);
}

TEST(AnswerParser, KnowsWhenItStandsBetweenElements) {
  const struct {
    std::string head;
    bool between;
  } cases[] = {
      {R"({"data":{"items":[{"n":1},)", true},
      {R"({"DATA":{"Items":[{"n":1}, )", true},
      {R"({"data":{"items":[{"n":1},{"n":2},)", true},
      {R"({"data":{"items":[{"n":1})", false},  // before the comma
      {R"({"data":{"items":[)", false},         // before the first element
      {R"({"data":{"items":[{"n":"a},)", false},
      {R"({"data":{"items":[{"n":[{"a":1},)", false},
      {R"({"data":{"other":[{"n":1},)", false},
      {R"({"data":{"items":{"x":[{"n":1},)", false},
      {R"({"errors":[{"message":"a"},)", false},
      {R"({"data":{"items":[{"n":1},{"n":1},],)", false},  // broken
  };
  for (const auto& c : cases) {
    TextSink sink;
    std::vector<GraphQLError> errors;
    AnswerParser parser(sink, errors);
    // In pieces, as it arrives.
    parser.Feed(std::string_view(c.head).substr(0, 5));
    parser.Feed(std::string_view(c.head).substr(5));
    EXPECT_EQ(parser.BetweenElements(), c.between) << c.head;
  }
}

// A part decoded apart takes the place of its text, and the parser goes
// on after it as after the elements themselves.
TEST(AnswerParser, SkipsWhatAPartDecoded) {
  const std::string head = R"({"data":{"items":[{"n":1},)";
  const std::string part_text = R"({"n":2},{"n":3},)";
  const std::string tail = R"({"n":4}]},"errors":[{"message":"late"}]})";
  TextSink sink;
  std::vector<GraphQLError> errors;
  AnswerParser parser(sink, errors);
  parser.Feed(head);
  ASSERT_TRUE(parser.BetweenElements());
  auto part = std::make_unique<TextSink>();
  ASSERT_TRUE(DecodePart(*part, part_text));
  parser.Skip(part_text.size(), *part);
  EXPECT_TRUE(parser.BetweenElements());
  parser.Feed(tail);
  EXPECT_TRUE(parser.Finish());
  EXPECT_EQ(sink.elements,
            (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":3})", R"({"n":4})"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Message, "late");

  // Byte offsets in later errors count the skipped text.
  TextSink again;
  AnswerParser broken(again, errors);
  broken.Feed(head);
  broken.Skip(part_text.size(), *part);
  broken.Feed("{\"n\":4}}");
  const Status st = broken.Finish();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "json: syntax error (at byte " +
                                   std::to_string(head.size() + part_text.size() + 7) + ")");
}

// The whole exchange between the two threads, done in turn: for every pair
// of guessed element starts in an answer, the text between them is decoded
// apart and taken when both sides agree, or read by the answer's parser
// otherwise. Whatever the guesses, the outcome is the one-pass outcome.
TEST(AnswerParser, AnyPartTakenApartGivesWhatOnePassGives) {
  const std::string answers[] = {
      R"({"data":{"items":[{"n":1},{"s":"},{\"x\":1},{"},{"n":[{"a":1},{"b":2}]},{"n":3} , {"n":4},)"
      R"({"t":"} , {"},{"n":5}]},"errors":null})",
      R"({"data":{"items":[{"n":1},{"n":2}],"items":[{"n":3},{"n":4},{"n":5}]}})",
      R"({"data":{"other":[{"n":1},{"n":2},{"n":0}],"items":[{"n":3},{"n":4},{"n":5}]}})",
      R"({"data":{"items":[{"n":1},{"n":2},{"n":3},5,{"n":6}]}})",
      R"({"data":{"items":[{"n":1},{"n":2},{"n":3}},{"n":4}]}})",
      R"({"data":{"items":[{"n":1},{"n":2},{"n":3},{"n":4}]},"errors":[{"message":"m"},{"x":1}]})",
      R"({"data":{"items":[{"n":1},{"n":2},{"n":3},{"n":4}]}})",
  };
  std::size_t taken = 0;
  for (const std::string& answer : answers) {
    auto outcome = [](TextSink& sink, AnswerParser& parser) {
      const Status st = parser.Finish();
      std::string out = st ? "ok" : st.error().Text();
      for (const std::string& e : sink.elements) out += " " + e;
      return out;
    };
    TextSink one_sink;
    std::vector<GraphQLError> one_errors;
    AnswerParser one(one_sink, one_errors);
    one.Feed(answer);
    const std::string want = outcome(one_sink, one);

    std::vector<std::size_t> starts;
    for (std::size_t at = FindElementStart(answer, 0); at != std::string::npos;
         at = FindElementStart(answer, at + 1)) {
      starts.push_back(at);
    }
    ASSERT_GE(starts.size(), 2u) << answer;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      for (std::size_t j = i + 1; j < starts.size(); ++j) {
        const std::size_t from = starts[i], to = starts[j];
        const std::string_view part_text = std::string_view(answer).substr(from, to - from);
        TextSink sink;
        std::vector<GraphQLError> errors;
        AnswerParser parser(sink, errors);
        parser.Feed(std::string_view(answer).substr(0, from));
        auto part = std::make_unique<TextSink>();
        const bool whole = DecodePart(*part, part_text);
        if (whole && parser.BetweenElements()) ++taken;
        parser.Take(part_text, whole ? part.get() : nullptr);
        parser.Feed(std::string_view(answer).substr(to));
        EXPECT_EQ(outcome(sink, parser), want) << answer << " apart: " << part_text;
      }
    }
  }
  EXPECT_GT(taken, 10u);
}

// The network cuts an answer anywhere, also inside a UTF-8 sequence: the
// offset of a fault is where the text has it, wherever the cuts fall.
TEST(AnswerParser, AnErrorsOffsetIsTheSameWhereverTheTextIsCut) {
  const std::string head = R"({"data":{"items":[{"n":"é)";  // é is two bytes
  const struct {
    std::string bad;
    std::size_t at;  // from the end of head
  } cases[] = {
      {"\xCB\xFF", 0},          // a two-byte sequence, its second byte wrong
      {"\xE2\x82\x41", 0},      // a three-byte one cut short by a letter
      {"\xF0\x9F\x98\xFF", 0},  // a four-byte one, its last byte wrong
      {"\xE0\x80\x80", 0},      // too long a form
      {"\xF0\x42\x6F", 0},      // a four-byte lead and then letters
      {"\xF0\xC3\xA9", 0},      // a four-byte lead and then a whole é
      {"\xE2\x82\xAC\xFF", 3},  // a whole € and then a stray byte
      {"\xC3\xA9\x01", 2},      // é and then a control character
      {"\xC3\xA9\"}x", 4},      // é, the string's end, then no comma
  };
  for (const auto& c : cases) {
    const std::string text = head + c.bad + "\"}]}}";
    const std::string want =
        "json: syntax error (at byte " + std::to_string(head.size() + c.at) + ")";
    for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
      for (std::size_t cut2 = cut1; cut2 <= text.size(); ++cut2) {
        TextSink sink;
        std::vector<GraphQLError> errors;
        AnswerParser parser(sink, errors);
        if (parser.Feed(std::string_view(text).substr(0, cut1)) &&
            parser.Feed(std::string_view(text).substr(cut1, cut2 - cut1))) {
          parser.Feed(std::string_view(text).substr(cut2));
        }
        const Status st = parser.Finish();
        ASSERT_FALSE(st);
        ASSERT_EQ(st.error().Text(), want) << "cut at " << cut1 << " and " << cut2;
      }
    }
  }
}

}  // namespace
}  // namespace calmora::graph::publicclient
