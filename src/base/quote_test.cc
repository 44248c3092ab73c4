#include "base/quote.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace calmora {
namespace {

TEST(Quote, Forms) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"foo", R"("foo")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\t\a\v", R"("\n\t\a\v")"},
      {std::string("\x01\0", 2), R"("\x01\x00")"},
      {"\x7f", R"("\x7f")"},
      {"\xff", R"("\xff")"},
      {"h\xc3\xa9", "\"h\xc3\xa9\""},
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xe2\x80\xa8", R"("\u2028")"},
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
  EXPECT_EQ(QuoteRune('x'), "'x'");
  EXPECT_EQ(QuoteRune('\''), R"('\'')");
  EXPECT_EQ(QuoteBackquoted("nosuch"), "`nosuch`");
  EXPECT_EQ(QuoteBackquoted("a`b"), R"("a`b")");
}

TEST(Error, WrapAndIdentity) {
  const Error sentinel = Error::Sentinel("not set");
  const Error wrapped = Error::Wrap("reading body", Error::Wrap("outer", sentinel));
  EXPECT_EQ(wrapped.Text(), "reading body: outer: not set");
  EXPECT_TRUE(wrapped.Is(sentinel));
  EXPECT_FALSE(wrapped.Is(Error::Sentinel("not set")));
  EXPECT_FALSE(Error("not set").Is(sentinel));
  ASSERT_NE(wrapped.Cause(), nullptr);
  EXPECT_EQ(wrapped.Cause()->Text(), "outer: not set");
  EXPECT_EQ(Errorf("x {} {}", 1, "y").Text(), "x 1 y");
}

}  // namespace
}  // namespace calmora

#include "base/context.h"

namespace calmora {
namespace {

TEST(Context, CancellationReachesChildren) {
  const Context bg = Context::Background();
  const Context parent = bg.WithCancel();
  const Context child = parent.WithCancel();
  EXPECT_FALSE(child.Err());
  child.Cancel();
  EXPECT_FALSE(parent.Err());
  const Context child2 = parent.WithCancel();
  parent.Cancel();
  ASSERT_TRUE(child2.Err());
  EXPECT_TRUE(child2.Err()->Is(Context::Canceled()));
  EXPECT_FALSE(bg.Err());
  const Context late = bg.WithDeadline(Context::Clock::now() - std::chrono::seconds(1));
  ASSERT_TRUE(late.Err());
  EXPECT_EQ(late.Err()->Text(), "context deadline exceeded");
}

}  // namespace
}  // namespace calmora
