#include "graph/publicclient/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "base/alloctest/failing_new.h"
#include "base/heap_testing.h"
#include "base/json/reader.h"
#include "base/json/writer.h"
#include "graph/publicclient/list_printer.h"

namespace calmora::graph::publicclient {
namespace {

using alloctest::allocations_failed;
using alloctest::fail_allocation;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Answers every request with a fixed body, handed over in small pieces as
// the network would.
class CannedTransport final : public http::Transport {
 public:
  Result<http::Response> RoundTrip(http::Request& request) override {
    last_body = request.body;
    http::Response r;
    r.status = 200;
    if (announce) r.headers.Set("Content-Length", std::to_string(answer.size()));
    alloctest::fail_allocation = std::exchange(fail_allocation, 0);
    if (request.head_sink) request.head_sink(r.status, r.headers);
    for (std::size_t i = 0; i < answer.size(); i += piece_size) {
      const std::string_view piece = std::string_view(answer).substr(i, piece_size);
      delivered += piece.size();
      if (!request.body_sink(piece)) break;
    }
    return r;
  }
  std::string answer = "{}";
  std::size_t piece_size = 7;
  bool announce = false;  // with the answer's length in the head
  std::size_t delivered = 0;
  std::string last_body;
  // Set: the receiving thread's allocation of that number from the answer's
  // head on fails (see fail_allocation), once.
  long fail_allocation = 0;
};

// The start of an answer object with 1.5 MiB of a member nobody reads:
// past the first MiB the parsing goes on beside the receiving.
std::string Padding() { return "{\"pad\":\"" + std::string(3 << 19, 'p') + "\","; }

// The answers of `cases`, then the same answers behind the padding.
template <typename C, std::size_t N>
std::vector<std::string> AsIsAndPadded(const C (&cases)[N]) {
  std::vector<std::string> answers;
  for (const C& c : cases) answers.push_back(c.answer);
  for (const C& c : cases) answers.push_back(Padding() + c.answer.substr(1));
  return answers;
}

class ClientTest : public ::testing::Test {
 protected:
  ClientTest()
      : transport_(std::make_shared<CannedTransport>()),
        client_(std::make_shared<Runner>("http://service/public", transport_), nullptr) {}

  // The variables member of the last body.
  std::string Variables() const {
    const std::string& b = transport_->last_body;
    const auto at = b.find(",\"variables\":");
    return b.substr(at + 13, b.size() - at - 15);
  }

  std::shared_ptr<CannedTransport> transport_;
  Client client_;
  Context ctx_ = Context::Background();
};

TEST_F(ClientTest, VariablesOfTheOperations) {
  util::ObjectID id;
  ASSERT_TRUE(id.UnmarshalText("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  const std::string quoted = "\"3f2504e0-4f89-11d3-9a0c-0305e82c3301\"";

  ASSERT_TRUE(client_.Organizations(ctx_));
  EXPECT_EQ(Variables(), "null");
  ASSERT_TRUE(client_.Clusters(ctx_, nullptr));
  EXPECT_EQ(Variables(), "{\"params\":null}");
  ClustersParams params;
  ASSERT_TRUE(client_.Clusters(ctx_, &params));
  EXPECT_EQ(Variables(), "{\"params\":{\"terminated\":false,\"projectID\":null}}");
  params.Terminated = true;
  params.ProjectID = id;
  ASSERT_TRUE(client_.Clusters(ctx_, &params));
  EXPECT_EQ(Variables(), "{\"params\":{\"terminated\":true,\"projectID\":" + quoted + "}}");
  ASSERT_TRUE(client_.Cluster(ctx_, id));
  EXPECT_EQ(Variables(), "{\"id\":" + quoted + "}");
  ASSERT_TRUE(client_.ClusterPause(ctx_, ClusterPauseInput{id}));
  EXPECT_EQ(Variables(), "{\"input\":{\"clusterID\":" + quoted + "}}");
  EXPECT_THAT(transport_->last_body, HasSubstr("clusterPause(input: $input)"));
  ASSERT_TRUE(client_.ClusterResume(ctx_, ClusterResumeInput{id}));
  EXPECT_THAT(transport_->last_body, HasSubstr("clusterResume(input: $input)"));
  ASSERT_TRUE(client_.ClusterTerminate(ctx_, ClusterActionTerminate{id}));
  EXPECT_EQ(Variables(), "{\"action\":{\"clusterID\":" + quoted + "}}");
}

TEST_F(ClientTest, ResultFieldDecoding) {
  struct Case {
    std::string answer;
    std::string error;  // "" for success
    bool paused;
  };
  const Case cases[] = {
      {R"({"data":{"clusterPause":false}})", "", false},
      {R"({"data":{"clusterPause":true}})", "", true},
      {R"({"data":{"ClusterPAUSE":true,"other":1}})", "", true},
      {R"({"data":{}})", "", false},
      {R"({"data":{"clusterPause":true},"errors":[{"message":"late"}]})", "graphql: late", true},
      {R"({"data":{"clusterPause":"yes"}})", "decoding response: json: cannot unmarshal", false},
      {R"({"data":"x"})", "decoding response: json: cannot unmarshal string into the answer's data",
       false},
  };
  const std::vector<std::string> answers = AsIsAndPadded(cases);
  for (std::size_t k = 0; k < 3 * answers.size(); ++k) {
    const Case& c = cases[k % std::size(cases)];
    // Pieces small enough to cut every name, and as large as a network's.
    transport_->piece_size = std::size_t{7} << (k / answers.size() * 7);
    transport_->answer = answers[k % answers.size()];
    bool paused = false;
    Status st = client_.CallInto(ctx_, kClusterPause, paused, ClusterPauseInput{});
    if (c.error.empty()) {
      EXPECT_TRUE(st) << c.answer << ": " << st.error().Text();
    } else {
      ASSERT_FALSE(st) << c.answer;
      EXPECT_THAT(st.error().Text(), StartsWith(c.error)) << c.answer;
    }
    EXPECT_EQ(paused, c.paused) << c.answer;
  }

  transport_->answer = R"({"data":null,"errors":[{"message":"no such cluster"}]})";
  publicclient::Cluster cluster;
  cluster.Name = "untouched";
  Status st = client_.CallInto(ctx_, kCluster, cluster, util::ObjectID());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "graphql: no such cluster");
  EXPECT_EQ(cluster.Name, "untouched");
  auto result = client_.Cluster(ctx_, util::ObjectID());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().Text(), "graphql: no such cluster");
}

struct Item {
  int N = 0;
  std::vector<std::string> Tags;
  static constexpr auto kMembers =
      std::make_tuple(json::Member("n", &Item::N), json::Member("tags", &Item::Tags));
};

// Keeps copies of the elements handed over, as a list result would.
template <typename E>
struct Collect final : ElementReceiver<E> {
  std::vector<E> list;
  int begun = 0;
  Status Begin() override {
    ++begun;
    list.clear();
    return Ok();
  }
  Status Element(const E& e) override {
    list.push_back(e);
    return Ok();
  }
};

TEST_F(ClientTest, ListResultsAreDecodedElementByElement) {
  constexpr Operation kItems{"query { items { n } }", "items"};
  struct Case {
    std::string answer;
    std::string error;  // "" for success
    std::vector<int> ns;
  };
  const Case cases[] = {
      {R"({"data":{"items":[{"n":1,"tags":["a","b"]},{"n":2,"skip":{"deep":[[{"x":"y"}]]}}]}})",
       "",
       {1, 2}},
      {R"({"errors":null,"extensions":{"cost":[1,{"a":"b"}]},"DATA":{"other":[{"n":9}],"ITEMS":[{"N":3}]}})",
       "",
       {3}},
      {R"({"data":{"items":[]}})", "", {}},
      {R"({"data":{"items":null}})", "", {}},
      {R"({"data":{"items":[{"n":1}],"items":null}})", "", {}},
      {R"({"data":{"items":[{"n":1}],"items":[{"n":2},{"n":3}]}})", "", {2, 3}},
      {R"({"data":{"items":[{"n":1},"x",{"n":3}]}})",
       "decoding response: json: cannot unmarshal",
       {1, 0}},
      {R"({"data":{"items":{"n":1}}})", "decoding response: json: cannot unmarshal object", {99}},
      {R"({"data":{"items":[{"n":1},{"n":2}]},"errors":[{"message":"partial"}]})",
       "graphql: partial",
       {1, 2}},
      {R"({"data":{"items":[{"n":1},{"n":2.5}]}})",
       "decoding response: json: cannot unmarshal number 2.5",
       {1, 0}},
      {R"({"data":{"items":[{"n":1},)", "decoding response: unexpected end of JSON input", {1}},
      // A member given twice: the last value of a name counts, in the place
      // of the first, even over a value that would be refused.
      {R"({"data":{"items":[{"n":1,"n":2},{"n":3,"N":4},{"N":5,"n":6,"N":7},{"n":"x","n":8}]}})",
       "",
       {2, 4, 6, 8}},
      {R"({"data":{"items":[{"n":1,"tags":["a"],"skip":1,"tags":null,"skip":{"x":[]}}]}})",
       "",
       {1}},
      {R"({"data":{"items":[{"n":1},{"n":"x","N":2}]}})",
       "decoding response: json: cannot unmarshal string",
       {1, 0}},
      // The first fault in the text counts: a refused value, then broken syntax.
      {R"({"data":{"items":[{"n":1},{"n":"x","tags":["a"}]}})",
       "decoding response: json: syntax error",
       {1}},
      {R"({"data":{"items":[{"n":1},{"n":"x","tags":["\ud800"]}]}})",
       "decoding response: json: syntax error",
       {1}},
      {R"({"data":{"items":[{"n":1},{"\u006e":2,"n":3},{"n":4}]}})", "", {1, 3, 4}},
  };
  const std::vector<std::string> answers = AsIsAndPadded(cases);
  for (std::size_t k = 0; k < 3 * answers.size(); ++k) {
    const Case& c = cases[k % std::size(cases)];
    // Pieces small enough to cut every name, and as large as a network's.
    transport_->piece_size = std::size_t{7} << (k / answers.size() * 7);
    transport_->answer = answers[k % answers.size()];
    std::vector<Item> items = {Item{99, {}}};  // a list answer replaces it
    Status st = client_.CallInto(ctx_, kItems, items);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << c.answer << ": " << st.error().Text();
    } else {
      ASSERT_FALSE(st) << c.answer;
      EXPECT_THAT(st.error().Text(), StartsWith(c.error)) << c.answer;
    }
    std::vector<int> ns;
    for (const Item& i : items) ns.push_back(i.N);
    EXPECT_EQ(ns, c.ns) << c.answer;

    // Handed over one by one through one reused record, the answer gives
    // the same list (members an element lacks stay empty) or the same error.
    Collect<Item> each;
    Status each_st = client_.CallEach(ctx_, kItems, each);
    ASSERT_EQ(each_st.has_value(), st.has_value()) << c.answer;
    if (st) {
      EXPECT_EQ(json::EncodeToString(each.list).value(), json::EncodeToString(items).value())
          << c.answer;
    } else {
      EXPECT_EQ(each_st.error().Text(), st.error().Text()) << c.answer;
    }
  }
  transport_->answer = R"({"data":{"items":[{"n":1,"tags":["x"]}]}})";
  auto items = client_.Call<std::vector<Item>>(ctx_, kItems);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].Tags, std::vector<std::string>{"x"});
}

// What the heap holds as each element is handed over.
struct HeldAtEachElement final : ElementReceiver<Item> {
  std::vector<std::size_t> held;
  Status Begin() override { return Ok(); }
  Status Element(const Item&) override {
    held.push_back(test_support::HeapHeld().value_or(0));
    return Ok();
  }
};

TEST_F(ClientTest, LongElementTextIsNotHeldForTheRestOfTheList) {
  // The first element's text (kept while it is decoded) is 4 MiB, in a
  // member the record does not read; the elements after it are short.
  if (!test_support::HeapHeld())
    GTEST_SKIP() << "the heap's figures do not follow the allocations here";
  constexpr Operation kItems{"query { items { n } }", "items"};
  transport_->answer = R"({"data":{"items":[{"n":1,"skip":")" + std::string(4 << 20, 'x') +
                       R"("},{"n":2},{"n":3}]}})";
  transport_->piece_size = 64 << 10;
  HeldAtEachElement each;
  ASSERT_TRUE(client_.CallEach(ctx_, kItems, each));
  ASSERT_EQ(each.held.size(), 3u);
  EXPECT_LT(each.held[2] + (std::size_t{3} << 20), each.held[0]);
}

TEST_F(ClientTest, LargeAnswerThatFailsStopsTheTransfer) {
  constexpr Operation kItems{"query { items { n } }", "items"};
  std::string rest;
  for (int i = 0; i < 300000; ++i) rest += ",{\"n\":" + std::to_string(i) + "}";
  rest += "]}}";
  const std::string padding = Padding();
  struct Case {
    std::string bad;  // where the answer fails
    std::string error;
    std::size_t elements;  // handed over before the failure
  };
  const Case cases[] = {
      {"\"x\"", "decoding response: json: cannot unmarshal string into value of type record", 1},
      {"{\"n\":1}}", "decoding response: json: syntax error (at byte ", 2},
  };
  for (const Case& c : cases) {
    for (const std::string& head : {std::string("{"), padding}) {
      transport_->answer = head + R"("data":{"items":[{"n":0},)" + c.bad + rest;
      transport_->delivered = 0;
      Collect<Item> each;
      Status st = client_.CallEach(ctx_, kItems, each);
      ASSERT_FALSE(st) << c.bad;
      EXPECT_THAT(st.error().Text(), StartsWith(c.error));
      if (c.error.ends_with("(at byte ")) {
        // Counted from the start of the answer, padding and all.
        const std::size_t at = transport_->answer.find("}}", head.size()) + 1;
        EXPECT_EQ(st.error().Text(), c.error + std::to_string(at) + ")");
      }
      EXPECT_EQ(each.list.size(), c.elements) << c.bad;
      // Nothing near the 5 MB that follow is read once the answer failed.
      EXPECT_LT(transport_->delivered, head.size() + (3u << 20)) << c.bad;
    }
  }
}

// Collect, also taking parts of a long list that are decoded apart on
// the receiving thread, as the list printer does.
struct CollectInParts final : ElementReceiver<Item> {
  std::vector<Item> list;
  int joined = 0;
  Status Begin() override {
    list.clear();
    return Ok();
  }
  Status Element(const Item& e) override {
    list.push_back(e);
    return Ok();
  }
  std::unique_ptr<ElementReceiver<Item>> Part() override {
    return std::make_unique<CollectInParts>();
  }
  void Join(ElementReceiver<Item>& part) override {
    const auto& more = static_cast<CollectInParts&>(part).list;
    list.insert(list.end(), more.begin(), more.end());
    ++joined;
  }
};

TEST_F(ClientTest, LongListDecodedPartlyApartGivesWhatOnePassGives) {
  constexpr Operation kItems{"query { items { n } }", "items"};
  // About 8 MB: long enough for the receiving thread to decode parts. Every
  // `every`th element is `odd` instead of a plain one.
  auto items = [](const std::string& odd, int every) {
    std::string s = "[";
    for (int i = 0; i < 300000; ++i) {
      if (i > 0) s += ",";
      if (every > 0 && i % every == every - 1) {
        s += odd;
      } else {
        s += R"({"n":)" + std::to_string(i) + R"(,"tags":["t"]})";
      }
    }
    return s + "]";
  };
  // Lists inside an element that take it to the deepest nesting allowed.
  const std::size_t lists = json::kMaxDepth - 4;
  const std::string deep = std::string(lists, '[') + std::string(lists, ']');
  const struct {
    std::string answer;
    bool ok;
    bool parts;  // whether parts must have been joined
  } cases[] = {
      {R"({"data":{"items":)" + items("", 0) + "}}", true, true},
      // Element starts inside strings, and deeper than the list.
      {R"({"data":{"items":)" + items(R"({"n":1,"tags":["},{\"n\":2},{","} , {"]})", 5) + "}}",
       true, true},
      {R"({"data":{"items":)" + items(R"({"n":1,"x":[{"a":1},{"n":2},{"b":[{}, {}]}]})", 3) + "}}",
       true, true},
      // Elements the event decoding gives up on, and nesting to the limit.
      {R"({"data":{"items":)" + items(R"({"n":1,"N":2})", 1000) + "}}", true, true},
      {R"({"data":{"items":)" + items(R"({"n":1,"x":)" + deep + "}", 20000) + "}}", true, true},
      // Late faults: the same error, counted from the start of the answer.
      {R"({"data":{"items":)" + items(R"({"n":"x"})", 290000) + "}}", false, false},
      {R"({"data":{"items":)" + items(R"({"n":1}})", 290000) + "}}", false, false},
      {R"({"data":{"items":)" + items(R"({"n":1,"x":[)" + deep + "]}", 290000) + "}}", false,
       false},
      {R"({"data":{"items":)" + items("", 0), false, false},
      // A second list replaces the first, also its parts; an error list
      // after a long list.
      {R"({"data":{"items":)" + items("", 0) + R"(,"items":[{"n":7}]}})", true, false},
      {R"({"data":{"items":)" + items("", 0) + R"(},"errors":[{"message":"late"}]})", false, true},
  };
  // With the answer's length announced, the parsing thread takes the
  // answer from its first byte; without, from its second MiB on.
  for (std::size_t k = 0; k < 2 * std::size(cases); ++k) {
    const auto& c = cases[k % std::size(cases)];
    transport_->answer = c.answer;
    transport_->piece_size = 64 << 10;
    transport_->announce = k >= std::size(cases);
    Collect<Item> one_pass;
    const Status want = client_.CallEach(ctx_, kItems, one_pass);
    CollectInParts in_parts;
    const Status got = client_.CallEach(ctx_, kItems, in_parts);
    const std::string name =
        "case " + std::to_string(k % std::size(cases)) + (transport_->announce ? " announced" : "");
    ASSERT_EQ(want.has_value(), c.ok) << name;
    ASSERT_EQ(got.has_value(), want.has_value()) << name;
    if (want) {
      EXPECT_EQ(json::EncodeToString(in_parts.list).value(),
                json::EncodeToString(one_pass.list).value())
          << name;
    } else {
      EXPECT_EQ(got.error().Text(), want.error().Text()) << name;
    }
    if (c.parts) {
      EXPECT_GT(in_parts.joined, 0) << name;
    }
  }
}

// The list printed as list-clusters prints it, with one allocation made to
// fail: the nth on the parsing thread from the first element it prints (n
// = 1, 2, 3, ...), or the nth on the receiving thread from the answer's
// head on (n = 1, 2, 4, ...), until the list goes by with fewer. Each call
// ends either in the text of a call without a failure (the failure only
// cost a part, or a reservation) or in one error that says so.
std::thread::id receiving_thread;
long fail_on_parsing_thread = 0;  // how far from that first element

void PrintItem(json::Writer& w, const Item& item) {
  if (fail_on_parsing_thread > 0 && std::this_thread::get_id() != receiving_thread) {
    fail_allocation = std::exchange(fail_on_parsing_thread, 0);
  }
  w.BeginObject();
  w.Key("n");
  w.Int(item.N);
  w.EndObject();
}

TEST_F(ClientTest, AllocationThatFailsOnTheListPathEndsInOneError) {
  if (!alloctest::kCanFailAllocations) {
    GTEST_SKIP()
        << "no allocation can be made to fail where the sanitizer runtime keeps operator new";
  }
  constexpr Operation kItems{"query { items { n } }", "items"};
  std::string answer = R"({"data":{"items":[)";
  for (int i = 0; i < 300000; ++i) {
    answer += (i > 0 ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
  }
  transport_->answer = answer + "]}}";
  transport_->piece_size = 64 << 10;
  transport_->announce = true;
  receiving_thread = std::this_thread::get_id();
  auto print = [&](Status* st) {
    std::string out;
    json::Writer w(out, 2, json::Breaks::kFolded);
    w.BeginArray();
    ListPrinter<Item> printer(w, PrintItem);
    *st = client_.CallEach(ctx_, kItems, printer);
    fail_allocation = 0;  // a failure still to come is not the list path's
    w.EndArray();
    std::string text;
    for (std::string_view piece : w.Pieces()) text += piece;
    return text;
  };
  Status ok;
  const std::string want = print(&ok);
  ASSERT_TRUE(ok);
  for (const bool parsing : {true, false}) {
    int errors = 0;
    for (long n = 1;; n += parsing && n < 64 ? 1 : n) {
      if (parsing) {
        fail_on_parsing_thread = n;
      } else {
        transport_->fail_allocation = n;
      }
      allocations_failed = 0;
      Status st;
      const std::string got = print(&st);
      fail_on_parsing_thread = 0;
      const std::string name =
          (parsing ? "parsing thread, " : "receiving thread, ") + std::to_string(n);
      if (st) {
        EXPECT_EQ(got, want) << name;
      } else {
        ++errors;
        EXPECT_THAT(st.error().Text(),
                    ::testing::MatchesRegex("(decoding response: )?(json: )?out of memory"))
            << name;
      }
      if (allocations_failed == 0) break;
    }
    EXPECT_GT(errors, 0) << (parsing ? "parsing thread" : "receiving thread");
  }
}

// An allocation that fails before the request goes out (the document, the
// variables, the body) is the call's error, as one during the answer is.
TEST_F(ClientTest, AllocationThatFailsBuildingTheRequestIsTheCallsError) {
  if (!alloctest::kCanFailAllocations) {
    GTEST_SKIP()
        << "no allocation can be made to fail where the sanitizer runtime keeps operator new";
  }
  transport_->answer = R"({"data":{"clusters":[]}})";
  const ClustersParams params;
  int errors = 0;
  // The transport stops the count when the request reaches it.
  for (long n = 1;; ++n) {
    Collect<Cluster> each;
    allocations_failed = 0;
    fail_allocation = n;
    const Status st = client_.ClustersEach(ctx_, &params, each);
    fail_allocation = 0;
    if (allocations_failed == 0) break;
    if (st) continue;
    ++errors;
    EXPECT_EQ(st.error().Text(), "out of memory") << n;
  }
  EXPECT_GT(errors, 0);
}

TEST_F(ClientTest, CustomFragmentSetReplacesTheDefault) {
  ASSERT_TRUE(client_.Organizations(ctx_));
  EXPECT_THAT(transport_->last_body, HasSubstr("fragment userFields on User"));

  auto custom = std::make_shared<FragmentExpander>();
  custom->Register("organizationFields", "fragment organizationFields on Organization { name }");
  client_.SetCustomFragmentExpander(custom);
  EXPECT_EQ(client_.gqlRequest(kOrganizations).Query(),
            "fragment organizationFields on Organization { name }\nquery {\n    organizations {\n"
            "        ...organizationFields\n    }\n}\n");
  EXPECT_FALSE(client_.gqlRequest(kOrganizations).HasVars());
}

TEST_F(ClientTest, WrongNumberOfValuesStops) {
  bool out = false;
  EXPECT_DEATH((void)client_.CallInto(ctx_, kClusterPause, out),
               "operation clusterPause takes 1 variables, given 0");
}

}  // namespace
}  // namespace calmora::graph::publicclient
