/*
 * Checks that a text map comes back unchanged from its database form, that absent and empty stay
 * distinct, and that a failed Scan alters nothing.
 */
#include "util/mapstringstring.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <string>

#include "base/status_testing.h"

namespace calmora::util {
namespace {

using test_support::ErrorText;

TEST(MapStringStringTest, DatabaseForm) {
  EXPECT_EQ(MapStringString().Value(), Dynamic::Bytes("null"));
  EXPECT_EQ(MapStringString(MapStringString::Map{}).Value(), Dynamic::Bytes("{}"));
  // The keys are given out of order; the empty key sorts first.
  const MapStringString m(MapStringString::Map{{"b", "<x>"}, {"a", "1"}, {"", "\n"}});
  EXPECT_EQ(m.Value(), Dynamic::Bytes(R"({"":"\n","a":"1","b":"\u003cx\u003e"})"));

  // The same map is scanned repeatedly, so each success must replace the earlier content: null
  // drops the three entries, and {} makes the map present again.
  MapStringString back;
  ASSERT_TRUE(back.Scan(m.Value()));
  EXPECT_EQ(back, m);
  ASSERT_TRUE(back.Scan(Dynamic::Bytes("null")));
  EXPECT_TRUE(back.IsAbsent());
  ASSERT_TRUE(back.Scan(Dynamic::Bytes("{}")));
  ASSERT_FALSE(back.IsAbsent());
  EXPECT_TRUE(back.entries()->empty());
  // When a key is repeated, the later value wins.
  ASSERT_TRUE(back.Scan(Dynamic::Bytes(R"({"k":"1","k":"2"})")));
  EXPECT_EQ(back.entries()->at("k"), "2");
}

TEST(MapStringStringTest, ScanFailuresLeaveTheMapAlone) {
  const MapStringString before(MapStringString::Map{{"keep", "me"}});
  // Cases without a message fail in the JSON parser, whose wording is not pinned down here:
  // trailing text, empty input, a byte that is not UTF-8, and 100000 open brackets, which must
  // give an error and not exhaust the stack.
  const struct {
    Dynamic in;
    const char* err;  // empty: any error
  } cases[] = {
      {Dynamic::Text(R"({"a":"b"})"), "string is not a []byte"},
      {Dynamic::Int(1), "int64 is not a []byte"},
      {Dynamic::Null(), "<nil> is not a []byte"},
      {Dynamic::Bytes(R"({"a":1})"), "json: cannot read number as the text of member \"a\""},
      {Dynamic::Bytes(R"(["a"])"), "json: cannot read array as a text map"},
      {Dynamic::Bytes(R"({"a":"b"} x)"), ""},
      {Dynamic::Bytes(""), ""},
      {Dynamic::Bytes("{\"a\":\"\xff\"}"), ""},
      {Dynamic::Bytes(std::string(100000, '[')), ""},
  };
  for (const auto& c : cases) {
    // A new copy for each case, so one failure cannot hide damage done by another.
    MapStringString m = before;
    const Status s = m.Scan(c.in);
    ASSERT_FALSE(s) << c.in.KindName();
    if (*c.err) {
      EXPECT_EQ(ErrorText(s), c.err);
    }
    EXPECT_EQ(m, before);
  }
}

}  // namespace
}  // namespace calmora::util
