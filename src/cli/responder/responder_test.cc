#include "cli/responder/responder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <new>
#include <vector>

namespace calmora::cli::responder {
namespace {

// An output over one end of a packet socket pair: every write the responder
// makes arrives as one packet at the other end, so that the test sees how an
// envelope left.
class ChunkSink {
 public:
  ChunkSink() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_), 0);
    out = Output::Descriptor(fds_[0]);
  }
  ~ChunkSink() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  std::vector<std::string> Chunks() {
    std::vector<std::string> chunks;
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) break;
      chunks.emplace_back(buf, static_cast<std::size_t>(n));
    }
    return chunks;
  }

  Output out;

 private:
  int fds_[2] = {-1, -1};
};

struct Item {
  std::string name;
  std::vector<int> sizes;
  std::map<std::string, bool> flags;
  static constexpr auto kMembers =
      std::make_tuple(json::Member("name", &Item::name), json::Member("sizes", &Item::sizes),
                      json::Member("flags", &Item::flags));
};

using Call = std::function<calmora::Status(Responder&)>;

TEST(Responder, Envelopes) {
  struct Case {
    const char* what;
    Call call;
    std::string want;
  } cases[] = {
      {"absent data", [](Responder& r) { return r.Success(Data()); },
       "{\n  \"status\": \"success\"\n}\n"},
      {"empty list is present", [](Responder& r) { return r.Success(std::vector<int>{}); },
       "{\n  \"status\": \"success\",\n  \"data\": []\n}\n"},
      {"empty text is present", [](Responder& r) { return r.Success(""); },
       "{\n  \"status\": \"success\",\n  \"data\": \"\"\n}\n"},
      {"record",
       [](Responder& r) { return r.Success(Item{"a&b", {1, 2}, {{"z", true}, {"a", false}}}); },
       "{\n  \"status\": \"success\",\n  \"data\": {\n    \"name\": \"a\\u0026b\",\n"
       "    \"sizes\": [\n      1,\n      2\n    ],\n    \"flags\": {\n      \"a\": false,\n"
       "      \"z\": true\n    }\n  }\n}\n"},
      {"list of records",
       [](Responder& r) { return r.Success(std::vector<Item>{Item{"x", {}, {}}}); },
       "{\n  \"status\": \"success\",\n  \"data\": [\n    {\n      \"name\": \"x\",\n"
       "      \"sizes\": [],\n      \"flags\": {}\n    }\n  ]\n}\n"},
      {"fail carries the text as data",
       [](Responder& r) { return r.Fail(Error("no <such> \"thing\"\n")); },
       "{\n  \"status\": \"fail\",\n  \"data\": \"no \\u003csuch\\u003e \\\"thing\\\"\\n\"\n}\n"},
      {"fail with empty text keeps data", [](Responder& r) { return r.Fail(Error("")); },
       "{\n  \"status\": \"fail\",\n  \"data\": \"\"\n}\n"},
      {"error carries the text as message",
       [](Responder& r) { return r.Error(Error("graphql: bad \xff")); },
       "{\n  \"status\": \"error\",\n  \"message\": \"graphql: bad \\ufffd\"\n}\n"},
      {"error with empty text has status alone", [](Responder& r) { return r.Error(Error("")); },
       "{\n  \"status\": \"error\"\n}\n"},
  };
  for (const Case& c : cases) {
    ChunkSink sink;
    auto r = New(sink.out);
    calmora::Status st = c.call(*r);
    EXPECT_TRUE(st) << c.what;
    const std::vector<std::string> chunks = sink.Chunks();
    ASSERT_EQ(chunks.size(), 1u) << c.what;
    EXPECT_EQ(chunks[0], c.want) << c.what;
  }
}

TEST(Responder, RefusalsPrintNothing) {
  struct Case {
    const char* what;
    Call call;
    std::string error;
  } cases[] = {
      {"fail without error", [](Responder& r) { return r.Fail(std::nullopt); },
       "cannot fail with a nil error"},
      {"error without error", [](Responder& r) { return r.Error(std::nullopt); },
       "cannot error with a nil error"},
      {"data that cannot be encoded", [](Responder& r) { return r.Success(std::nan("")); },
       "json: unsupported value: NaN"},
  };
  for (const Case& c : cases) {
    ChunkSink sink;
    auto r = New(sink.out);
    calmora::Status st = c.call(*r);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().Text(), c.error) << c.what;
    EXPECT_TRUE(sink.Chunks().empty()) << c.what;
  }
}

TEST(Responder, WriteFailureStillSucceeds) {
  // A descriptor open for reading only: every write fails.
  const int fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  Output broken = Output::Descriptor(fd);
  auto r = New(broken);
  EXPECT_TRUE(r->Success(std::string("x")));
  EXPECT_TRUE(r->Fail(Error("y")));
  EXPECT_TRUE(broken.failed());
  ::close(fd);
}

// The envelope of a run an exception ended is the error envelope, in one
// write, also where it is the text held ready for the memory running out.
TEST(Responder, LastEnvelopeIsTheErrorEnvelope) {
  for (const calmora::Error& err : {ErrorFrom(std::bad_alloc()), Error("a <b>"), Error("")}) {
    ChunkSink want, got;
    ASSERT_TRUE(New(want.out)->Error(Error(err.Text())));
    PrintLast(got.out, err);
    const std::vector<std::string> chunks = got.Chunks();
    ASSERT_EQ(chunks.size(), 1u) << err.Text();
    EXPECT_EQ(chunks, want.Chunks()) << err.Text();
  }
}

}  // namespace
}  // namespace calmora::cli::responder
