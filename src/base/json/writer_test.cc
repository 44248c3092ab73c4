#include "base/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace calmora::json {
namespace {

std::string Str(std::string_view s) {
  std::string out;
  AppendString(out, s);
  return out;
}

TEST(AppendString, Escapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\b\f\x01\x1f\0", 5), R"("\u0008\u000c\u0001\u001f\u0000")"},
      {"\x7f", "\"\x7f\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a\xffz", R"("a\ufffdz")"},
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xe2\x82", R"("\ufffd\ufffd")"},            // truncated
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.in), c.want) << c.in;
}

// One byte at a time, the plainest way to write the escapes: the oracle for
// the word-at-a-time scan.
std::string Reference(std::string_view s) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      const DecodedRune d = DecodeRune(s.substr(i));
      if (!d.valid) {
        out += "\\ufffd";
        ++i;
      } else if (d.rune == 0x2028 || d.rune == 0x2029) {
        out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
        i += d.size;
      } else {
        out.append(s.substr(i, d.size));
        i += d.size;
      }
      continue;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == '<' || b == '>' || b == '&') {
      out += "\\u00";
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 0xF];
    } else {
      out += static_cast<char>(b);
    }
    ++i;
  }
  return out + "\"";
}

// Every single byte, and multi-byte sequences kept or replaced, at every
// position of strings of 0 to 17 bytes, so at every place in and
// across the 8-byte blocks, alone and after an earlier escape.
TEST(AppendString, EveryPositionMatchesByteByByte) {
  std::vector<std::string> pieces = {
      "\xc3\xa9",                          // two-byte letter, kept
      "\xf0\x9f\x98\x80",                  // four-byte symbol, kept
      "\xe2\x80\xa8",     "\xe2\x80\xa9",  // line and paragraph separators
      "\xe2\x82",                          // truncated three-byte sequence
      "\xc0\xaf",                          // overlong
      "\xed\xa0\x80",                      // surrogate
  };
  for (int b = 0; b < 256; ++b) pieces.emplace_back(1, static_cast<char>(b));
  for (std::size_t len = 0; len <= 17; ++len) {
    const std::string filler(len, 'a');
    EXPECT_EQ(Str(filler), Reference(filler));
    for (std::size_t pos = 0; pos <= len; ++pos) {
      for (const std::string& p : pieces) {
        std::string in = filler;
        in.insert(pos, p);
        ASSERT_EQ(Str(in), Reference(in)) << "len " << len << " pos " << pos;
        // A second piece later on exercises the scan that resumes after an escape.
        in.append(filler.substr(0, len / 2));
        in += p;
        ASSERT_EQ(Str(in), Reference(in)) << "len " << len << " pos " << pos << " twice";
      }
    }
  }
  // Appending keeps what the string already held.
  std::string out = "x";
  AppendString(out, "abcdefghij<");
  EXPECT_EQ(out, R"(x"abcdefghij\u003c")");
}

TEST(AppendDouble, ShortestForms) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{0, "0"},
               {1, "1"},
               {-2.5, "-2.5"},
               {0.1, "0.1"},
               {1e20, "100000000000000000000"},
               {1e21, "1e+21"},
               {1e-6, "0.000001"},
               {1e-7, "1e-7"},
               {123456789.125, "123456789.125"},
               {1.5e-300, "1.5e-300"}};
  for (const auto& c : cases) {
    std::string out;
    AppendDouble(out, c.v);
    EXPECT_EQ(out, c.want);
  }
}

TEST(Writer, IndentedLayout) {
  std::string out;
  Writer w(out, 2);
  w.BeginObject();
  w.Key("status");
  w.String("success");
  w.Key("data");
  w.BeginObject();
  w.Key("list");
  w.BeginArray();
  w.Int(1);
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  w.Key("n");
  w.Null();
  w.EndObject();
  w.EndObject();
  EXPECT_EQ(out, R"({
  "status": "success",
  "data": {
    "list": [
      1,
      {},
      []
    ],
    "n": null
  }
})");
  EXPECT_FALSE(w.error());
}

TEST(Writer, CompactAndRaw) {
  std::string out;
  Writer w(out);
  w.BeginObject();
  w.Key("a");
  w.Raw(R"( { "x" : [1, 2], "y": {} , "s": "a, b: {c}" } )");
  w.Key("b");
  w.Bool(false);
  w.EndObject();
  EXPECT_EQ(out, R"({"a":{"x":[1,2],"y":{},"s":"a, b: {c}"},"b":false})");

  std::string ind;
  Writer wi(ind, 2);
  wi.BeginArray();
  wi.Raw(R"({"x":[1],"e":[]})");
  wi.EndArray();
  EXPECT_EQ(ind, "[\n  {\n    \"x\": [\n      1\n    ],\n    \"e\": []\n  }\n]");
}

TEST(Writer, PlainStringsAndDeepIndentation) {
  // Deep enough that the indentation outgrows the prepared run of spaces.
  constexpr int kDepth = 40;
  std::string out;
  Writer w(out, 2);
  for (int i = 0; i < kDepth; ++i) w.BeginArray();
  w.PlainString("2024-03-01T08:30:00Z");
  w.String("a<b");
  w.EndArray();
  w.Int(7);
  for (int i = 1; i < kDepth; ++i) w.EndArray();
  std::string want;
  for (int i = 0; i < kDepth; ++i) want += "[\n" + std::string(2 * (i + 1), ' ');
  want += "\"2024-03-01T08:30:00Z\",\n" + std::string(2 * kDepth, ' ') + "\"a\\u003cb\"\n" +
          std::string(2 * (kDepth - 1), ' ') + "],\n" + std::string(2 * (kDepth - 1), ' ') + "7";
  for (int i = kDepth - 1; i > 0; --i) want += "\n" + std::string(2 * (i - 1), ' ') + "]";
  EXPECT_EQ(out, want);

  std::string compact;
  Writer wc(compact);
  wc.BeginObject();
  wc.Key("t");
  wc.PlainString("1.0");
  wc.Key("k\"");
  wc.PlainString("");
  wc.PlainKey("p");
  wc.BeginObject();
  wc.PlainKey("q");
  wc.Int(1);
  wc.EndObject();
  wc.EndObject();
  EXPECT_EQ(compact, R"({"t":"1.0","k\"":"","p":{"q":1}})");

  // A plain key is laid out as any other key, first or not.
  std::string keyed, plain;
  Writer wk(keyed, 2), wp(plain, 2);
  wk.BeginObject();
  wp.BeginObject();
  wk.Key("a");
  wp.PlainKey("a");
  for (Writer* x : {&wk, &wp}) {
    x->BeginArray();
    x->EndArray();
  }
  wk.Key("b");
  wp.PlainKey("b");
  for (Writer* x : {&wk, &wp}) {
    x->Int(2);
    x->EndObject();
  }
  EXPECT_EQ(keyed, "{\n  \"a\": [],\n  \"b\": 2\n}");
  EXPECT_EQ(plain, keyed);
}

TEST(Writer, NonFiniteIsAnError) {
  std::string out;
  Writer w(out);
  w.Double(std::numeric_limits<double>::infinity());
  ASSERT_TRUE(w.error());
  EXPECT_EQ(w.error()->Text(), "json: unsupported value: +Inf");
}

// The text of a writer with folded line breaks as the unfolder writes it
// out, given to it in the pieces that `cuts` (offsets into the text, in
// order) make.
std::string Unfold(const Writer& w, const std::vector<std::size_t>& cuts = {}) {
  std::string text;
  for (const std::string_view piece : w.Pieces()) text += piece;
  std::string got;
  Unfolder u(w, [&](std::string_view chunk) { got += chunk; });
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    u.Add(std::string_view(text).substr(at, cut - at));
    at = cut;
  }
  u.Add(std::string_view(text).substr(at));
  u.Flush();
  return got;
}

// Elements written apart by continuations and spliced in read as if one
// writer had written them all, in both layouts; a rewind drops what was
// spliced after its mark.
TEST(Writer, ContinuationsSplicedInPlace) {
  for (const auto& [indent, breaks] :
       {std::pair{0, Breaks::kSpelled}, std::pair{2, Breaks::kSpelled},
        std::pair{2, Breaks::kFolded}}) {
    std::string whole;
    Writer one(whole, indent);
    one.BeginObject();
    one.Key("list");
    one.BeginArray();
    for (int i = 1; i <= 5; ++i) {
      one.BeginObject();
      one.Key("n");
      one.Int(i);
      one.EndObject();
    }
    one.EndArray();
    one.EndObject();

    std::string out;
    Writer w(out, indent, breaks);
    w.BeginObject();
    w.Key("list");
    w.BeginArray();
    // Made before the first element, as the list printer makes its layout.
    std::string unused;
    const Writer layout = w.Continuation(unused);
    auto element = [](Writer& to, int n) {
      to.BeginObject();
      to.Key("n");
      to.Int(n);
      to.EndObject();
    };
    // Stretches are taken from a text that goes on growing after they were
    // spliced in; one that was dropped, before them, is skipped.
    auto apart = std::make_shared<std::string>("lost");
    Writer c = layout.Continuation(*apart);
    element(c, 2);
    element(c, 3);
    element(w, 1);
    w.Splice(apart, 4, apart->size() - 4);
    const Writer::Mark before_second = w.Here();
    w.Splice(apart, 0, 4);
    w.Rewind(before_second);
    element(w, 4);
    const std::size_t from = apart->size();
    Writer c2 = layout.Continuation(*apart);
    element(c2, 5);
    w.Splice(apart, from, apart->size() - from);
    apart->append(1 << 20, 'x');  // moves it
    w.EndArray();
    w.EndObject();

    std::string joined;
    for (const std::string_view piece : w.Pieces()) joined += piece;
    EXPECT_EQ(breaks == Breaks::kFolded ? Unfold(w) : joined, whole) << indent;
    EXPECT_EQ(w.Pieces().size(), 5u) << indent;  // no empty piece
  }
  std::string plain;
  Writer w(plain);
  w.Int(1);
  EXPECT_EQ(w.Pieces(), std::vector<std::string_view>{"1"});
}

// A document touching every kind of line break: nesting past the depth a
// single byte holds, escaped control characters, re-laid raw JSON, empty
// containers, plain keys, and list elements (Element). DocumentHead opens
// the list.
void DocumentHead(Writer& w) {
  w.BeginObject();
  w.PlainKey("deep");
  for (int i = 0; i < 40; ++i) w.BeginArray();
  w.String("line\nbreak\x01\x1f\t");
  w.BeginObject();
  w.EndObject();
  for (int i = 0; i < 40; ++i) w.EndArray();
  w.Key("raw");
  w.Raw(" {\n \"x\" : [1, {\"y\": []}],\t\"s\": \"a,\\n{b}\" } ");
  w.Key("list");
  w.BeginArray();
}

void Element(Writer& w, int i) {
  w.BeginObject();
  w.PlainKey("name");
  w.String("cluster-" + std::to_string(i));
  w.PlainKey("ranges");
  w.BeginArray();
  w.PlainString("10.0.0.0/16");
  w.EndArray();
  w.EndObject();
}

void Document(Writer& w, int elements) {
  DocumentHead(w);
  for (int i = 0; i < elements; ++i) Element(w, i);
  w.EndArray();
  w.EndObject();
}

// Folded line breaks hold less and unfold to exactly what spelled ones
// write, whatever the indentation (up to pads longer than a cache line), and
// however the text is cut into pieces, across the unfolder's chunks too.
TEST(Writer, FoldedBreaksUnfoldAsSpelled) {
  for (const int indent : {1, 2, 3, 8}) {
    for (const int elements : {0, 3, 6000}) {
      std::string spelled, folded;
      Writer ws(spelled, indent), wf(folded, indent, Breaks::kFolded);
      Document(ws, elements);
      Document(wf, elements);
      EXPECT_LT(folded.size(), spelled.size());
      EXPECT_EQ(Unfold(wf), spelled) << indent << " " << elements;
      if (elements == 3) {
        for (std::size_t cut = 0; cut <= folded.size(); ++cut) {
          ASSERT_EQ(Unfold(wf, {cut}), spelled) << indent << " cut at " << cut;
        }
      } else if (elements > 0) {
        std::vector<std::size_t> cuts;
        for (std::size_t cut = 1; cut < folded.size(); cut += cut % 97 + 5000) cuts.push_back(cut);
        EXPECT_EQ(Unfold(wf, cuts), spelled) << indent << " " << elements;
      }
    }
  }
  // A zero byte, which no writer holds, goes out as it is.
  std::string out;
  Writer w(out, 2, Breaks::kFolded);
  std::string got;
  Unfolder u(w, [&](std::string_view chunk) { got += chunk; });
  const std::string zeros(20, '\0');
  u.Add(std::string("a\0b", 3) + '\x01' + 'c' + '\x02' + zeros);
  u.Flush();
  EXPECT_EQ(got, std::string("a\0b\nc\n  ", 8) + zeros);
}

// A long text, in pieces spliced in as a long list's are, comes out whole
// and in order.
TEST(Writer, LongFoldedTextUnfoldsInOrder) {
  constexpr int kElements = 60000;
  std::string spelled;
  Writer ws(spelled, 2);
  Document(ws, kElements);

  std::string out;
  Writer w(out, 2, Breaks::kFolded);
  DocumentHead(w);
  std::string unused;
  const Writer layout = w.Continuation(unused);
  auto apart = std::make_shared<std::string>();
  bool spliced = false;
  for (int i = 0; i < kElements; spliced = !spliced) {
    // Runs of elements of uneven lengths, every other one spliced in.
    const int last = std::min(kElements, i + 1 + i % 7919);
    if (!spliced) {
      for (; i < last; ++i) Element(w, i);
    } else {
      const std::size_t from = apart->size();
      Writer c = layout.Continuation(*apart);
      for (; i < last; ++i) Element(c, i);
      w.Splice(apart, from, apart->size() - from);
    }
  }
  w.EndArray();
  w.EndObject();
  ASSERT_GT(w.Pieces().size(), 4u);

  std::string got;
  std::size_t chunks = 0;
  WriteUnfolded(w, [&](std::string_view chunk) {
    got += chunk;
    ++chunks;
  });
  EXPECT_GT(out.size() + apart->size(), std::size_t{1} << 20);
  EXPECT_GT(chunks, 10u);
  EXPECT_EQ(got, spelled);
}

}  // namespace
}  // namespace calmora::json
