#include "base/json/writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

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
      {"\xc0\xaf", R"("\ufffd\ufffd")"},           // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xe2\x82", R"("\ufffd\ufffd")"},            // truncated
  };
  for (const auto& c : cases) EXPECT_EQ(Str(c.in), c.want) << c.in;
}

TEST(AppendDouble, ShortestForms) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{0, "0"},         {1, "1"},           {-2.5, "-2.5"},     {0.1, "0.1"},
               {1e20, "100000000000000000000"}, {1e21, "1e+21"}, {1e-6, "0.000001"},
               {1e-7, "1e-7"},   {123456789.125, "123456789.125"}, {1.5e-300, "1.5e-300"}};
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

TEST(Writer, NonFiniteIsAnError) {
  std::string out;
  Writer w(out);
  w.Double(std::numeric_limits<double>::infinity());
  ASSERT_TRUE(w.error());
  EXPECT_EQ(w.error()->Text(), "json: unsupported value: +Inf");
}

}  // namespace
}  // namespace calmora::json
