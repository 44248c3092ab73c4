#include "graph/publicclient/relay.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace calmora::graph::publicclient {
namespace {

struct Rec {
  int n = 0;
  std::string text;
};

// Records what reaches it; fails or throws at a chosen element.
struct Sink final : ElementReceiver<Rec> {
  std::vector<std::string> seen;  // "begin" or the element's text
  int fail_at = -1, throw_at = -1;
  std::thread::id thread;
  Status Begin() override {
    seen.push_back("begin");
    return Ok();
  }
  Status Element(Rec& r) override {
    thread = std::this_thread::get_id();
    if (r.n == fail_at) return Fail(Errorf("bad element {}", r.n));
    if (r.n == throw_at) throw std::runtime_error("thrown");
    seen.push_back(r.text);
    return Ok();
  }
};

// Feeds `n` elements the way the client does: one record, reset before
// each element; a new beginning before element `again`, if any.
Status Feed(ElementReceiver<Rec>& to, int n, int again = -1) {
  Rec r;
  if (Status st = to.Begin(); !st) return st;
  for (int i = 0; i < n; ++i) {
    if (i == again) {
      if (Status st = to.Begin(); !st) return st;
    }
    r = Rec{};
    r.n = i;
    r.text = "e" + std::to_string(i);
    if (Status st = to.Element(r); !st) return st;
  }
  return Ok();
}

std::vector<std::string> Expected(int n, int again = -1) {
  std::vector<std::string> out = {"begin"};
  for (int i = 0; i < n; ++i) {
    if (i == again) out.push_back("begin");
    out.push_back("e" + std::to_string(i));
  }
  return out;
}

TEST(ElementRelay, HandsEverythingOverInOrder) {
  const struct {
    int n, again;
  } cases[] = {{0, -1}, {5, -1}, {512, -1}, {513, -1}, {5000, -1}, {5000, 3001}, {5000, 100},
               {700, 640}};
  for (const auto& c : cases) {
    Sink sink;
    ElementRelay<Rec> relay(sink);
    ASSERT_TRUE(Feed(relay, c.n, c.again)) << c.n;
    ASSERT_TRUE(relay.Finish()) << c.n;
    EXPECT_EQ(sink.seen, Expected(c.n, c.again)) << c.n << " " << c.again;
    // Past the first elements the receiver runs on a thread of its own.
    if (c.n > 512) {
      EXPECT_NE(sink.thread, std::this_thread::get_id()) << c.n;
    }
  }
}

TEST(ElementRelay, AnErrorOfTheReceiverStopsTheFeedAndComesBack) {
  for (const int at : {3, 2000}) {
    Sink sink;
    sink.fail_at = at;
    ElementRelay<Rec> relay(sink);
    Status fed = Feed(relay, 100000);
    Status done = relay.Finish();
    ASSERT_FALSE(done) << at;
    EXPECT_EQ(done.error().Text(), "bad element " + std::to_string(at));
    ASSERT_FALSE(fed) << at;  // the feed was told to stop, long before the end
    EXPECT_EQ(fed.error().Text(), "bad element " + std::to_string(at));
    EXPECT_EQ(sink.seen.size(), static_cast<std::size_t>(at) + 1);
  }
}

TEST(ElementRelay, AnExceptionOfTheReceiverIsThrownByFinish) {
  Sink sink;
  sink.throw_at = 3000;
  ElementRelay<Rec> relay(sink);
  Status fed = Feed(relay, 100000);
  EXPECT_FALSE(fed);
  EXPECT_THROW((void)relay.Finish(), std::runtime_error);
}

TEST(ElementRelay, GivingUpWithoutFinishDoesNotWait) {
  Sink sink;
  {
    ElementRelay<Rec> relay(sink);
    ASSERT_TRUE(Feed(relay, 3000));
  }  // the destructor drops what is left
  EXPECT_LE(sink.seen.size(), 3001u);
  EXPECT_EQ(sink.seen.front(), "begin");
}

}  // namespace
}  // namespace calmora::graph::publicclient
