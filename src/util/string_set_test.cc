/*
 * Checks StringSet by rendering results to text and comparing that with the expected text. A set
 * without storage and a set with storage but no members are different states here, shown as
 * "absent" and "{}", and the tests follow both through construction, changes, the set operations
 * and JSON. Each test builds its own sets, so none depends on another having run.
 */
#include "util/string_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace calmora::util {
namespace {

// Members in sorted order, or "absent" for a set without storage.
std::string Members(const StringSet& s) {
  // Sorting makes the expected texts independent of the order in which Elements() lists the
  // members.
  std::optional<std::vector<std::string>> e = s.Elements();
  if (!e) return "absent";
  std::sort(e->begin(), e->end());
  std::string out = "{";
  // The opening brace makes out one character long, so the first member gets no comma and the
  // second does.
  for (const std::string& m : *e) out += (out.size() > 1 ? "," : "") + m;
  return out + "}";
}

TEST(StringSetTest, StorageStates) {
  const StringSet never;
  const StringSet empty = NewStringSet();
  EXPECT_EQ(Members(never), "absent");
  EXPECT_EQ(Members(empty), "{}");
  EXPECT_EQ(never.MarshalJSON(), "null");
  EXPECT_EQ(empty.MarshalJSON(), "[]");
  EXPECT_EQ(never.Size(), 0u);
  EXPECT_FALSE(never.Has(""));
  EXPECT_EQ(Members(NewStringSet({"b", "a", "b"})), "{a,b}");
  const std::vector<std::string> texts = {"x", "x"};
  EXPECT_EQ(Members(NewStringSet(texts)), "{x}");
}

TEST(StringSetTest, AddHasRemove) {
  StringSet s;
  EXPECT_FALSE(s.Remove("a"));
  s.Add("a");
  s.Add("A");
  EXPECT_TRUE(s.Has("a"));
  EXPECT_FALSE(s.Has("b"));
  EXPECT_EQ(s.Size(), 2u);  // membership is case-sensitive
  EXPECT_FALSE(s.Remove("b"));
  EXPECT_EQ(Members(s), "{A,a}");
  EXPECT_TRUE(s.Remove("a"));
  EXPECT_FALSE(s.Remove("a"));
  EXPECT_EQ(Members(s), "{A}");
  EXPECT_TRUE(s.Remove("A"));
  EXPECT_EQ(Members(s), "{}");  // emptied, the storage stays
}

TEST(StringSetTest, SetAlgebra) {
  const StringSet absent;
  const StringSet empty = NewStringSet();
  const StringSet ab = NewStringSet({"a", "b"});
  const StringSet bc = NewStringSet({"b", "c"});
  // In these cases a union is absent only when both operands are, an intersection as soon as one
  // is, and a difference when its left operand is. Present operands with nothing in common give
  // "{}" instead.
  const struct {
    const char* name;
    StringSet got;
    const char* want;
  } cases[] = {
      {"copy", ab.Copy(), "{a,b}"},
      {"copy absent", absent.Copy(), "absent"},
      {"copy empty", empty.Copy(), "{}"},
      {"absent union a", absent.Union(NewStringSet({"a"})), "{a}"},
      {"ab union absent", ab.Union(absent), "{a,b}"},
      {"absent union absent", absent.Union(absent), "absent"},
      {"ab union bc", ab.Union(bc), "{a,b,c}"},
      {"ab intersect absent", ab.Intersect(absent), "absent"},
      {"absent intersect ab", absent.Intersect(ab), "absent"},
      {"ab intersect empty", ab.Intersect(empty), "{}"},
      {"ab intersect bc", ab.Intersect(bc), "{b}"},
      {"absent minus ab", absent.Difference(ab), "absent"},
      {"ab minus absent", ab.Difference(absent), "{a,b}"},
      {"ab minus bc", ab.Difference(bc), "{a}"},
      {"ab minus ab", ab.Difference(ab), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Members(c.got), c.want) << c.name;
  EXPECT_EQ(Members(ab), "{a,b}");  // operands unchanged

  // Results are new sets: changing one leaves its sources alone.
  StringSet u = absent.Union(ab);
  // If the result shared storage with its source, "z" would show up in ab below.
  u.Add("z");
  StringSet d = ab.Difference(absent);
  d.Remove("a");
  EXPECT_EQ(Members(ab), "{a,b}");
}

TEST(StringSetTest, JSON) {
  StringSet s;
  ASSERT_TRUE(s.UnmarshalJSON(R"(["a","b","a"])"));
  EXPECT_EQ(Members(s), "{a,b}");
  StringSet back;
  ASSERT_TRUE(back.UnmarshalJSON(s.MarshalJSON()));
  EXPECT_EQ(Members(back), "{a,b}");
  // JSON null replaces the old members but leaves a set with storage, so an absent set written as
  // null comes back as "{}".
  ASSERT_TRUE(back.UnmarshalJSON("null"));
  EXPECT_EQ(Members(back), "{}");
  ASSERT_TRUE(back.UnmarshalJSON(R"(["<&>"])"));
  EXPECT_EQ(back.MarshalJSON(), R"(["\u003c\u0026\u003e"])");

  for (const char* bad :
       {"", "[", R"(["a",1])", R"({"a":"b"})", R"("a")", R"(["a"] x)",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]"
        "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"}) {
    EXPECT_FALSE(s.UnmarshalJSON(bad)) << bad;
    EXPECT_EQ(Members(s), "{a,b}") << bad;  // unchanged after a failure
  }
}

}  // namespace
}  // namespace calmora::util
