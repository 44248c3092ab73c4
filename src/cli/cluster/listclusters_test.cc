// list-clusters over long answers, run as the real binary: the clusters are
// printed as they arrive, yet the output is exactly what printing the
// decoded records gives, and an answer that breaks part-way prints only the
// error envelope.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/alloctest/failing_new.h"
#include "base/json/codec.h"
#include "base/json/reader.h"
#include "base/output.h"
#include "cli/cluster/cluster.h"
#include "cli/responder/responder.h"
#include "cli/root/entry.h"
#include "cli/root/testing.h"
#include "graph/publicclient/records.h"

namespace calmora::cli::cluster {
namespace {

using clitest::ErrorEnvelope;
using clitest::FailEnvelope;
using clitest::FakeStateService;
using clitest::Session;

constexpr char kOrganizations[] =
    R"([{"name":"Acme","orgID":"0a000000-0000-4000-8000-000000000001","projects":[{"projectID":"0b000000-0000-4000-8000-000000000002","name":"p"}],"cells":[],"subscriptions":[]}])";

// `n` clusters that between them use every optional part of the output
// record, in changing combinations, so that a cluster following one with
// a part must show it absent: region, version, expiry, termination, firewall
// ranges empty or absent, every state, sizes, zone offsets and fractions,
// names that need escapes, unknown and differently cased member names.
std::string Clusters(int n) {
  static const char* kStates[] = {"Active",     "Pausing", "Paused",          "Resuming",
                                  "Terminated", "Failed",  "PendingCreation", "Transitioning"};
  static const char* kNames[] = {"db", "<a&b>", "caf\u00e9 \\\"q\\\"", "line\u2028sep", "tab\\t"};
  static const char* kTimes[] = {"2024-01-02T03:04:05Z", "2024-01-02T03:04:05.5+02:00",
                                 "1999-12-31T23:59:59.123456789-05:30"};
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ",";
    char id[40];
    std::snprintf(id, sizeof id, "0d000000-0000-4000-8000-%012x", i);
    out += std::string(R"({"clusterID":")") + id + R"(",)";
    out += std::string(i % 11 == 3 ? R"("NAME":")" : R"("name":")") + kNames[i % 5] + "-" +
           std::to_string(i) + "\",";
    out += std::string(R"("createdAt":")") + kTimes[i % 3] + "\",";
    if (i % 7 == 1) out += std::string(R"("expiresAt":")") + kTimes[(i + 1) % 3] + "\",";
    out += i % 5 == 4 ? R"("terminatedAt":"2024-02-01T00:00:00Z",)" : R"("terminatedAt":null,)";
    if (i % 3 == 0) {
      out +=
          R"("cell":{"cellID":"0c000000-0000-4000-8000-000000000003","region":"US West 1 [Oregon]","provider":"GCP","bottomlessEnabled":true},)";
    }
    if (i % 4 == 2) out += R"("unknown":{"deep":[1,{"x":null}]},)";
    out += std::string(R"("info":{"state":")") + kStates[i % 8] + "\"";
    if (i % 6 == 1) out += R"(,"firewallRanges":["10.0.0.0/8"," 192.168.0.1/32"])";
    if (i % 6 == 2) out += R"(,"firewallRanges":[])";
    out += R"(,"milliUnits":)" + std::to_string((i % 9) * 250) + "}";
    if (i % 2 == 0) out += R"(,"version":{"semVer":"8.1.)" + std::to_string(i % 13) + "\"}";
    out += "}";
  }
  return out + "]";
}

struct listOutput {
  std::vector<Cluster> Clusters;
  static constexpr auto kMembers = std::make_tuple(json::Member("clusters", &listOutput::Clusters));
};

// What the responder prints for the decoded list held as records.
std::string PrintedFromRecords(const std::string& list) {
  std::vector<graph::publicclient::Cluster> records;
  EXPECT_TRUE(json::DecodeText(list, records));
  listOutput out;
  for (auto& r : records) out.Clusters.push_back(Cluster{std::move(r)});
  calmora::Output printed;
  EXPECT_TRUE(responder::New(printed)->Success(std::move(out)));
  return printed.text();
}

TEST(ListClustersStreamed, PrintsWhatTheDecodedRecordsPrint) {
  // 5,000 clusters are about 2 MB: past the first MiB they are parsed on a
  // thread of their own; 40,000 are long enough for the receiving thread to
  // print stretches of them apart.
  for (const int n : {0, 1, 5000, 40000}) {
    const std::string list = Clusters(n);
    Session s;
    s.service.AnswerData("organizations", kOrganizations);
    s.service.AnswerData("clusters", list);
    const std::string want = PrintedFromRecords(list);
    EXPECT_EQ(s.Run({"list-clusters"}).out, want) << n;
    if (n == 5000) {
      EXPECT_NE(want.find("\"firewallRanges\""), std::string::npos);
      EXPECT_NE(want.find("\\u003ca\\u0026b\\u003e"), std::string::npos);
    }
  }
  // null and a missing member are empty lists; a list given twice counts
  // the second time only, also when the first was long enough to be
  // parsed on a thread of its own; an element the event decoding gives up
  // on (a member given twice) deep into a long list.
  std::string twice_named = Clusters(3000);
  const std::string id1500 = R"({"clusterID":"0d000000-0000-4000-8000-0000000005dc",)";
  const std::size_t at = twice_named.find(id1500);
  ASSERT_NE(at, std::string::npos);
  twice_named.insert(at + 1, R"("name":"first",)");
  const struct {
    std::string data, list;
  } odd[] = {
      {R"({"clusters":null})", "[]"},
      {"{}", "[]"},
      {R"({"clusters":)" + Clusters(3) + R"(,"Clusters":)" + Clusters(1) + "}", Clusters(1)},
      {R"({"clusters":)" + Clusters(3000) + R"(,"clusters":)" + Clusters(2) + "}", Clusters(2)},
      {R"({"clusters":)" + Clusters(3000) + R"(,"clusters":)" + Clusters(2500) + "}",
       Clusters(2500)},
      {R"({"clusters":)" + Clusters(40000) + R"(,"clusters":)" + Clusters(2) + "}", Clusters(2)},
      {R"({"clusters":)" + twice_named + "}", twice_named},
  };
  for (const auto& c : odd) {
    Session s;
    s.service.AnswerData("organizations", kOrganizations);
    s.service.Script("clusters", R"({"data":)" + c.data + "}");
    EXPECT_EQ(s.Run({"list-clusters"}).out, PrintedFromRecords(c.list)) << c.data;
  }
}

TEST(ListClustersStreamed, AnAnswerThatBreaksPartWayPrintsOnlyTheError) {
  std::string some = Clusters(4000);
  some.pop_back();  // the closing bracket
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {R"({"data":{"clusters":)" + some + ",", 200,
       "decoding response: unexpected end of JSON input"},
      {R"({"data":{"clusters":)" + some + R"(,{"clusterID":5}]}})", 200,
       "decoding response: json: cannot unmarshal number into value of type ObjectID"},
      {R"({"data":{"clusters":)" + some + ",{\"name\":\"bad \xff byte\"}]}}", 200,
       "decoding response: json: syntax error (at byte " +
           std::to_string(sizeof R"({"data":{"clusters":)" - 1 + some.size() + 14) + ")"},
      {R"({"data":{"clusters":)" + some + R"(]},"errors":[{"message":"partial outage"}]})", 200,
       "graphql: partial outage"},
      {R"({"data":{"clusters":)" + some + ",", 502,
       "graphql: server returned a non-200 status code: 502"},
  };
  for (const Case& c : cases) {
    Session s;
    s.service.AnswerData("organizations", kOrganizations);
    s.service.Script("clusters", c.body, c.status);
    EXPECT_EQ(s.Run({"list-clusters"}).out, ErrorEnvelope(c.message)) << c.message;
  }
}

// What list-clusters prints run in this process, with its standard output
// a file as the program's is (written at once, nothing held back), and
// the nth allocation of this thread from the start of the run made to
// fail (none for 0). Counts in `threw` a run that ends in an exception.
std::string ListInProcess(const FakeStateService& service, long n, int& threw) {
  ::setenv("CALMORA_API_KEY", std::string(Session::kAPIKey).c_str(), 1);
  ::setenv("STATE_SERVICE_URL", service.URL().c_str(), 1);
  const int fd = ::memfd_create("envelope", 0);
  EXPECT_GE(fd, 0);
  {
    calmora::Output out = calmora::Output::Descriptor(fd), err;
    const std::vector<std::string> args = {"list-clusters"};
    alloctest::fail_allocation = n;
    try {
      root::Run(args, out, err);
    } catch (...) {
      ++threw;
    }
    alloctest::fail_allocation = 0;
  }
  ::unsetenv("CALMORA_API_KEY");
  ::unsetenv("STATE_SERVICE_URL");
  std::string printed;
  char buf[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buf, sizeof buf, at);
    if (got <= 0) break;
    printed.append(buf, static_cast<std::size_t>(got));
    at += got;
  }
  ::close(fd);
  return printed;
}

// list-clusters with one allocation of the main thread made to fail: each
// one from the start of the run for a short list (n = 1, 2, 3, ...), and
// for a list long enough to be parsed ahead on a thread of its own every
// so often (n = 1, 2, 4, ...), until the run goes by with fewer. Every run
// prints exactly one envelope: the one a run without the failure prints
// (the failure only cost a reservation or the thread parsing ahead) or one
// whose text says the memory ran out.
TEST(ListClustersStreamed, AnAllocationThatFailsEndsInOneEnvelope) {
  if (!alloctest::kCanFailAllocations) {
    GTEST_SKIP()
        << "no allocation can be made to fail where the sanitizer runtime keeps operator new";
  }
  for (const int clusters : {3, 5000}) {
    FakeStateService service;
    service.AnswerData("organizations", kOrganizations);
    service.AnswerData("clusters", Clusters(clusters));
    const std::string kRefusal =
        "failed to establish the connection with the State Service located at " + service.URL() +
        ": ";
    int threw = 0;
    const std::string want = ListInProcess(service, 0, threw);
    ASSERT_EQ(want, PrintedFromRecords(Clusters(clusters)));
    int errors = 0;
    for (long n = 1;; n += clusters < 100 ? 1 : n) {
      alloctest::allocations_failed = 0;
      const std::string got = ListInProcess(service, n, threw);
      if (alloctest::allocations_failed == 0) break;
      if (got == want) continue;
      ++errors;
      // One envelope, whole (exactly the one its text makes): the error of
      // the listing, or the refusal of the connection check before it, for
      // a failure in the organizations call.
      const Result<boost::json::value> doc = json::ParseFirstValue(got);
      ASSERT_TRUE(doc && doc->is_object()) << clusters << " clusters, allocation " << n;
      const boost::json::object& o = doc->as_object();
      const bool refused = o.contains("data");
      const boost::json::value* said = o.if_contains(refused ? "data" : "message");
      ASSERT_TRUE(said != nullptr && said->is_string()) << got;
      const std::string text(said->as_string());
      EXPECT_EQ(got, refused ? FailEnvelope(text) : ErrorEnvelope(text));
      EXPECT_TRUE(!refused || text.starts_with(kRefusal)) << got;
      const std::string cause =
          text.substr(refused && text.starts_with(kRefusal) ? kRefusal.size() : 0);
      // The transport's own words for an allocation that failed while it
      // received the answer name the exception.
      EXPECT_THAT(cause,
                  ::testing::MatchesRegex("([a-z ]+: )*out of memory|.*\\(std::bad_alloc\\)"))
          << clusters << " clusters, allocation " << n << ": " << got;
    }
    EXPECT_EQ(threw, 0) << clusters << " clusters";
    EXPECT_GT(errors, 0) << clusters << " clusters";
  }
}

}  // namespace
}  // namespace calmora::cli::cluster
