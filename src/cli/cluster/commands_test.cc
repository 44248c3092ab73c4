// The cluster commands run as the real binary against a scripted State
// Service: what they print, and which requests they send and do not send.
#include <calmora/build_info.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cluster/createcluster.h"
#include "cli/root/testing.h"

namespace calmora::cli::cluster {
namespace {

using clitest::ErrorEnvelope;
using clitest::FailEnvelope;
using clitest::Process;
using clitest::Session;
using Ops = std::vector<std::string>;

// kCells marks this region bottomlessEnabled, so a create in it is expected to send the Bottomless
// attribute. The standard region below must yield an empty attribute list.
constexpr char kCellBottomless[] = "0c000000-0000-4000-8000-000000000003";
constexpr char kCellStandard[] = "0c000000-0000-4000-8000-000000000004";
constexpr char kProject[] = "0b000000-0000-4000-8000-000000000002";
// The identifier in lower case, the form expected in requests, messages and output.
constexpr char kID[] = "0d000000-0000-4000-8000-00000000000e";
// The same identifier as kID in upper case. Tests type this form and expect kID back, which shows
// that the program normalizes the value instead of echoing what was typed.
constexpr char kIDTyped[] = "0D000000-0000-4000-8000-00000000000E";
// Well formed, so it gets through flag parsing and counts as a flag that was set. The cluster
// lookups then report it as empty parentheses, while create-cluster prints it in full as an
// unknown region.
constexpr char kZeroID[] = "00000000-0000-0000-0000-000000000000";
// The create tests search requests and output for this text, which must not turn up. The constant
// below is what adminHashedPassword must carry for it, so the two change together.
constexpr char kPassword[] = "Wol9rWol9r";
constexpr char kPasswordHash[] = "*C4D59CC99B24361BCECF1ACB556D0781BBE22F72";

// The second region lacks the bottomlessEnabled member instead of having it false, so creating
// there also covers the absent value.
const std::string kCells =
    std::string(R"([{"cellID":")") + kCellBottomless +
    R"(","region":"US West 1 [Oregon]","provider":"GCP","bottomlessEnabled":true},{"cellID":")" +
    kCellStandard + R"(","region":"US East 1","provider":"AWS"}])";

// The organizations answer: one organization with a project, the two
// regions and `subscriptions`.
std::string Organizations(const std::string& subscriptions) {
  // The argument is spliced in as raw JSON and so must be a complete array. The name Acme
  // reappears in the messages about a missing subscription.
  return std::string(
             R"([{"name":"Acme","orgID":"0a000000-0000-4000-8000-000000000001","projects":[{"projectID":")") +
         kProject + R"(","name":"p"}],"cells":)" + kCells + R"(,"subscriptions":)" + subscriptions +
         "}]";
}

// An expired subscription of the standard plan beside one that never
// expires, and a trial that expired.
const std::string kSubscriptions =
    R"([{"plan":"CloudStandardV1","expiredAt":"2001-01-01T00:00:00Z"},{"plan":"CloudStandardV1","expiredAt":null},{"plan":"CloudTrialV1","expiredAt":"2001-01-01T00:00:00Z"}])";

// One cluster as the service describes it. The state takes the service's spelling, such as Paused,
// not the Suspended that the commands print. terminated_at is raw JSON: either null or a time that
// brings its own quotes.
std::string ClusterAnswer(const std::string& state, bool bottomless,
                          const std::string& terminated_at = "null") {
  // The DevVersion attribute is there in both variants, so the check for Bottomless has to search
  // the list and cannot settle for a list that is not empty.
  return std::string(R"({"clusterID":")") + kID +
         R"(","name":"db","createdAt":"2024-01-02T03:04:05Z","terminatedAt":)" + terminated_at +
         R"(,"attributes":)" +
         (bottomless ? R"(["DevVersion","Bottomless"])" : R"(["DevVersion"])") +
         R"(,"info":{"state":")" + state + R"(","milliUnits":1000}})";
}

// The JSON text of the request's variables, exactly as sent.
std::string Variables(const std::string& body) {
  // Relies on the variables being the last member of the body. For
  // {"query":"q","variables":{"a":1}} and a newline, the cut starts behind the key and drops the
  // final brace and newline, leaving {"a":1}.
  const std::string key = "\"variables\":";
  const auto at = body.find(key);
  // The marker is not JSON, so a body of another shape fails the comparison with a readable text.
  if (at == std::string::npos || !body.ends_with("}\n")) return "<no variables>";
  return body.substr(at + key.size(), body.size() - at - key.size() - 2);
}

// data goes in unchanged, so a value of several lines must already carry the indentation it has
// inside the envelope: members four spaces deep, its closing brace two.
std::string Success(const std::string& data) {
  return "{\n  \"status\": \"success\",\n  \"data\": " + data + "\n}\n";
}

// Indented for use as the argument of Success.
std::string ClusterIDData(const std::string& id) {
  return "{\n    \"clusterID\": \"" + id + "\"\n  }";
}

// Three clusters with ever fewer members show the mapping. The states Pausing and Paused come out
// as Suspending and Suspended. The size follows milliUnits: 1000 gives 1.0, 250 gives 0.25 and
// 4000 gives 4.0, the last two without any units member to go by.
TEST(ListClusters, PrintsTheOutputRecordOfEachCluster) {
  Session s;
  // The organizations query comes before the cluster operations, so it needs an answer or the run
  // would not get to the listing.
  s.service.AnswerData("organizations", Organizations(kSubscriptions));
  s.service.AnswerData(
      "clusters", std::string(R"([
    {"clusterID":"0d000000-0000-4000-8000-000000000001","name":"db-1",
     "createdAt":"2024-01-02T03:04:05.5+02:00","expiresAt":"2030-01-01T00:00:00-05:00",
     "terminatedAt":null,"attributes":["Bottomless"],
     "cell":{"cellID":")") +
                      kCellBottomless +
                      R"(","region":"US West 1 [Oregon]","provider":"GCP","bottomlessEnabled":true},
     "info":{"state":"Pausing","firewallRanges":["10.0.0.0/8"," 192.168.0.1/32"],"units":1,"milliUnits":1000},
     "version":{"semVer":"8.1.2"}},
    {"clusterID":"0d000000-0000-4000-8000-000000000002","name":"db-2",
     "createdAt":"2024-01-02T03:04:05Z","terminatedAt":"2024-02-01T00:00:00Z",
     "info":{"state":"Paused","firewallRanges":[],"milliUnits":250}},
    {"clusterID":"0d000000-0000-4000-8000-000000000003","name":"db-3",
     "createdAt":"2024-01-02T03:04:05Z","info":{"state":"Resuming","milliUnits":4000}}])");
  const Process p = s.Run({"list-clusters"});
  // Values that are null, absent or an empty list leave no member behind: db-2 has no cell and an
  // empty firewallRanges, so it prints neither region nor ranges. Times keep the offset and
  // fraction they came with, and the leading space in the second range of db-1 survives.
  EXPECT_EQ(p.out, Success(std::string(R"({
    "clusters": [
      {
        "name": "db-1",
        "clusterID": "0d000000-0000-4000-8000-000000000001",
        "region": {
          "regionID": ")") +
                           kCellBottomless + R"(",
          "region": "US West 1 [Oregon]",
          "provider": "GCP"
        },
        "size": "1.0",
        "state": "Suspending",
        "version": "8.1.2",
        "firewallRanges": [
          "10.0.0.0/8",
          " 192.168.0.1/32"
        ],
        "createdAt": "2024-01-02T03:04:05.5+02:00",
        "expiresAt": "2030-01-01T00:00:00-05:00"
      },
      {
        "name": "db-2",
        "clusterID": "0d000000-0000-4000-8000-000000000002",
        "size": "0.25",
        "state": "Suspended",
        "createdAt": "2024-01-02T03:04:05Z",
        "terminatedAt": "2024-02-01T00:00:00Z"
      },
      {
        "name": "db-3",
        "clusterID": "0d000000-0000-4000-8000-000000000003",
        "size": "4.0",
        "state": "Resuming",
        "createdAt": "2024-01-02T03:04:05Z"
      }
    ]
  })"));
  const auto requests = s.service.Requests();
  // Fatal on a mismatch, because the next line indexes the second request.
  ASSERT_EQ(s.service.Operations(), (Ops{"organizations", "clusters"}));
  // Without flags the filter is spelled out, with terminated false and an explicit null for the
  // project. Compared as text, so the order of members counts too.
  EXPECT_EQ(Variables(requests[1].body), R"({"params":{"terminated":false,"projectID":null}})");
}

// The flags pick both the operation and its variables. --include-terminated drops the filter as a
// whole, sending params null instead of terminated true, and --cluster-id switches from the
// clusters operation to cluster.
TEST(ListClusters, ChoosesTheCallByItsFlags) {
  // A terminated cluster on purpose: it must still be printed when the command line says
  // --include-terminated=false.
  const std::string one_cluster = ClusterAnswer("Terminated", false, "\"2024-02-01T00:00:00Z\"");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    Ops ops;
    std::string variables;  // of the last request
  } cases[] = {
      {{"list-clusters", "--include-terminated"},
       Success("{\n    \"clusters\": []\n  }"),
       {"organizations", "clusters"},
       R"({"params":null})"},
      // One cluster by its identifier, terminated or not, whatever
      // --include-terminated says.
      {{"list-clusters", "--cluster-id", kIDTyped, "--include-terminated=false"},
       Success(std::string("{\n    \"clusters\": [\n      {\n        \"name\": \"db\",\n"
                           "        \"clusterID\": \"") +
               kID +
               "\",\n        \"size\": \"1.0\",\n        \"state\": \"Terminated\",\n"
               "        \"createdAt\": \"2024-01-02T03:04:05Z\",\n"
               "        \"terminatedAt\": \"2024-02-01T00:00:00Z\"\n      }\n    ]\n  }"),
       {"organizations", "cluster"},
       std::string(R"({"id":")") + kID + "\"}"},
  };
  for (const Case& c : cases) {
    // A fresh session per row, so the recorded operations belong to this run alone.
    Session s;
    s.service.AnswerData("organizations", Organizations(kSubscriptions));
    // Both lookups are scripted in both rows, so a wrong choice shows up as a wrong operation and
    // not as a failed call.
    s.service.AnswerData("clusters", "[]");
    s.service.AnswerData("cluster", one_cluster);
    // The second argument tells the rows apart in a failure report.
    EXPECT_EQ(s.Run(c.args).out, c.out) << c.args[1];
    EXPECT_EQ(s.service.Operations(), c.ops) << c.args[1];
    EXPECT_EQ(Variables(s.service.Requests().back().body), c.variables) << c.args[1];
  }
}

// A row per failure: the command line, the service's answers to the
// cluster operations (absent: a GraphQL error), the envelope, and every
// operation that reached the service.
struct FailureCase {
  std::vector<std::string> args;
  // Also serves as the answer to clusterTerminate when that is meant to succeed.
  std::string cluster;    // answer of the cluster lookup; empty: an error
  // Empty in rows that expect no changing operation, such as the list-clusters ones.
  std::string operation;  // the changing operation and whether it fails
  // Also false in rows refused before the operation is sent. The scripted success then goes
  // unused, and ops shows that nothing was asked for.
  bool operation_fails;
  std::string out;
  Ops ops;
};

// Runs each row in a session of its own and compares output, error stream and the full list of
// operations. Nothing here insists on a failure, so the test of successful changes passes its rows
// through as well, with operation_fails false and a success envelope in out.
void RunFailureCases(const std::vector<FailureCase>& cases) {
  for (const FailureCase& c : cases) {
    Session s;
    s.service.AnswerData("organizations", Organizations(kSubscriptions));
    // The service's text must not reach the user: the rows with a failing lookup expect a message
    // of the program's own that names the identifier.
    if (c.cluster.empty()) {
      s.service.AnswerError("cluster", "cluster not found");
    } else {
      s.service.AnswerData("cluster", c.cluster);
    }
    // Fails in each session, but matters only to the plain list-clusters row, which expects this
    // text behind a graphql: prefix.
    s.service.AnswerError("clusters", "listing is down");
    if (c.operation_fails) {
      s.service.AnswerError(c.operation, "the service says no");
    } else if (c.operation == "clusterTerminate") {
      // A termination is answered with a cluster object, whereas pause and resume are answered
      // with a bare true.
      s.service.AnswerData(c.operation, c.cluster);
    } else {
      s.service.AnswerData(c.operation, "true");
    }
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    const Process p = s.Run(c.args);
    EXPECT_EQ(p.out, c.out) << what;
    // Failures are reported in the envelope on standard output, so the error stream has to stay
    // empty in failing rows too.
    EXPECT_EQ(p.err, "") << what;
    EXPECT_EQ(s.service.Operations(), c.ops) << what;
    const auto requests = s.service.Requests();
    // The variables are checked only when the run got as far as the changing operation. Rows
    // refused earlier end in a lookup, or in no request at all, and skip this.
    if (!requests.empty() && requests.back().operation == c.operation) {
      // The terminate operation wraps the identifier in action, the other two in input. The
      // expected value is kID although the rows type the upper-case form, so normalization is
      // checked on the wire as well.
      EXPECT_EQ(Variables(requests.back().body),
                std::string(c.operation == "clusterTerminate" ? R"({"action":{"clusterID":")"
                                                              : R"({"input":{"clusterID":")") +
                    kID + "\"}}")
          << what;
    }
  }
}

// A failed lookup of one cluster becomes a Fail envelope with the identifier, while a failed
// listing passes the service's text on in an Error envelope.
TEST(ListClusters, Failures) {
  // The malformed identifier is refused during flag parsing, hence its empty list of operations.
  // The zero identifier does reach the service and is then named as empty parentheses.
  RunFailureCases({
      {{"list-clusters", "--cluster-id", kIDTyped},
       "",
       "",
       false,
       FailEnvelope(std::string("no cluster with the id (") + kID + ")"),
       {"organizations", "cluster"}},
      {{"list-clusters", "--cluster-id", kZeroID},
       "",
       "",
       false,
       FailEnvelope("no cluster with the id ()"),
       {"organizations", "cluster"}},
      {{"list-clusters"},
       "",
       "",
       false,
       ErrorEnvelope("graphql: listing is down"),
       {"organizations", "clusters"}},
      {{"list-clusters", "--cluster-id", "not-an-id"},
       "",
       "",
       false,
       FailEnvelope("invalid argument \"not-an-id\" for \"--cluster-id\" flag: uuid: incorrect "
                    "UUID length: not-an-id"),
       {}},
  });
}

// The rows cover the checks in the order a run meets them: flag syntax, connection, presence of
// the flag, lookup, storage, state, and finally the service's own refusal. Each expected list of
// operations shows how far the run came.
TEST(SuspendResumeTerminate, Failures) {
  const std::string id = kID;
  // For rows refused after the lookup. The changing operation is absent from the list, so sending
  // it in spite of the refusal would fail the row.
  const Ops looked_up = {"organizations", "cluster"};
  // The text comes from the pre_run step shared by the three commands, which is why one constant
  // serves them all.
  const std::string kNoID = FailEnvelope(
      "the flag --cluster-id should be set, run `calmora list-clusters` to list the "
      "available clusters and get their IDs");
  // A state refusal prints the state in the user's words: suspending a bottomless cluster that is
  // Paused passes the storage check, differs from the required state and yields "because it's
  // (Suspended)". Terminating asks for neither storage nor state, so an Active cluster without
  // Bottomless goes on to the service, yet one with a termination time is refused.
  RunFailureCases({
      // The flag is demanded after the connection check, before any lookup.
      {{"suspend-cluster"}, "", "", false, kNoID, {"organizations"}},
      {{"resume-cluster"}, "", "", false, kNoID, {"organizations"}},
      {{"terminate-cluster"}, "", "", false, kNoID, {"organizations"}},
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       "",
       "clusterPause",
       false,
       FailEnvelope("no active cluster with the id (" + id + ")"),
       looked_up},
      {{"resume-cluster", "--cluster-id", kZeroID},
       "",
       "clusterResume",
       false,
       FailEnvelope("no active cluster with the id ()"),
       looked_up},
      {{"terminate-cluster", "--cluster-id", kIDTyped},
       "",
       "clusterTerminate",
       false,
       FailEnvelope("no active cluster with the id (" + id + ")"),
       looked_up},
      // Not bottomless comes first, whatever the state.
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Paused", false),
       "clusterPause",
       false,
       FailEnvelope("failed to suspend the cluster (" + id + ") because it's not bottomless"),
       looked_up},
      {{"resume-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Active", false),
       "clusterResume",
       false,
       FailEnvelope("failed to resume the cluster (" + id + ") because it's not bottomless"),
       looked_up},
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Paused", true),
       "clusterPause",
       false,
       FailEnvelope("failed to suspend the cluster (" + id + ") because it's (Suspended)"),
       looked_up},
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Pausing", true),
       "clusterPause",
       false,
       FailEnvelope("failed to suspend the cluster (" + id + ") because it's (Suspending)"),
       looked_up},
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Terminated", true),
       "clusterPause",
       false,
       FailEnvelope("failed to suspend the cluster (" + id + ") because it's (Terminated)"),
       looked_up},
      {{"resume-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Active", true),
       "clusterResume",
       false,
       FailEnvelope("failed to resume the cluster (" + id + ") because it's (Active)"),
       looked_up},
      {{"resume-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Resuming", true),
       "clusterResume",
       false,
       FailEnvelope("failed to resume the cluster (" + id + ") because it's (Resuming)"),
       looked_up},
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Active", true),
       "clusterPause",
       true,
       ErrorEnvelope("graphql: the service says no"),
       {"organizations", "cluster", "clusterPause"}},
      {{"resume-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Paused", true),
       "clusterResume",
       true,
       ErrorEnvelope("graphql: the service says no"),
       {"organizations", "cluster", "clusterResume"}},
      // A termination time decides, not the state.
      {{"terminate-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Active", true, "\"2024-02-01T00:00:00+01:00\""),
       "clusterTerminate",
       false,
       FailEnvelope("cluster (" + id + ") is already terminated"),
       looked_up},
      {{"terminate-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Active", false),
       "clusterTerminate",
       true,
       ErrorEnvelope("graphql: the service says no"),
       {"organizations", "cluster", "clusterTerminate"}},
      {{"suspend-cluster", "--cluster-id", "xyz"},
       "",
       "clusterPause",
       false,
       FailEnvelope(
           "invalid argument \"xyz\" for \"--cluster-id\" flag: uuid: incorrect UUID length: xyz"),
       {}},
  });
}

// The counterpart of the failures: a bottomless cluster in the required state, Active for suspend
// and Paused for resume, goes through to the operation. The output is the identifier in lower
// case, not the form typed.
TEST(SuspendResumeTerminate, SendTheOperationAndPrintTheIdentifier) {
  const std::string done = Success(ClusterIDData(kID));
  // The cluster in state Terminated has a null terminatedAt, so its termination is still sent. The
  // failure rows hold the reverse, an Active cluster with a termination time that is refused.
  RunFailureCases({
      {{"suspend-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Active", true),
       "clusterPause",
       false,
       done,
       {"organizations", "cluster", "clusterPause"}},
      {{"resume-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Paused", true),
       "clusterResume",
       false,
       done,
       {"organizations", "cluster", "clusterResume"}},
      // No state check and no storage check for a termination.
      {{"terminate-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Terminated", false),
       "clusterTerminate",
       false,
       done,
       {"organizations", "cluster", "clusterTerminate"}},
      {{"terminate-cluster", "--cluster-id", kIDTyped},
       ClusterAnswer("Failed", true),
       "clusterTerminate",
       false,
       done,
       {"organizations", "cluster", "clusterTerminate"}},
  });
}

// The action variable of a create, as sent.
std::string Action(const std::string& cell, const std::string& name, const std::string& expires,
                   const std::string& plan, const std::string& size, const std::string& attributes,
                   const std::string& ranges, int units) {
  // Compared as text with what was sent, so the order of members is part of the expectation.
  // expires, attributes and ranges are raw JSON and bring their own quotes or brackets; the other
  // strings are quoted here without escaping, so a name holding a quote would not fit.
  return R"({"action":{"cellID":")" + cell + R"(","projectID":")" + kProject + R"(","name":")" +
         name + R"(","profile":"Production","expiresAt":)" + expires + R"(,"plan":")" + plan +
         R"(","isH0":null,"customClusterSize":")" + size + R"(","attributes":)" + attributes +
         R"(,"firewallRanges":)" + ranges + R"(,"adminHashedPassword":")" + kPasswordHash +
         R"(","units":)" + std::to_string(units) + "}}";
}

// Each size maps to a name and a count of whole units: the default 0.25 gives S00 with 0 units,
// 1.0 gives S1 with 1. An absolute expiry is converted to UTC, so 03:04:05.25+01:00 is sent as
// 02:04:05.25Z with its fraction kept. An empty --ip-ranges becomes an empty list.
TEST(CreateCluster, SendsTheActionBuiltFromTheFlags) {
  struct Case {
    // Only the flags that vary; the command name and password are put in front of them in the
    // loop.
    std::vector<std::string> args;
    // Empty for the row with a relative expiry, whose text depends on the clock and cannot be
    // written down beforehand.
    std::string action;
  } cases[] = {
      // Defaults: 0.25 units, the standard plan, no expiry; the name keeps
      // its spaces and each range is sent as typed.
      {{"--cluster-name", "  My db  ", "--region-id", kCellBottomless, "--ip-ranges",
        "10.0.0.0/8, 192.168.0.1/32"},
       Action(kCellBottomless, "  My db  ", "null", "CloudStandardV1", "S00", R"(["Bottomless"])",
              R"(["10.0.0.0/8"," 192.168.0.1/32"])", 0)},
      {{"--cluster-name", "Second", "--region-id", kCellStandard, "--ip-ranges", "", "--size",
        "2.0", "--expires-at", "2999-01-02T03:04:05.25+01:00"},
       Action(kCellStandard, "Second", "\"2999-01-02T02:04:05.25Z\"", "CloudStandardV1", "S", "[]",
              "[]", 2)},
      {{"--cluster-name", "Third", "--region-id", kCellStandard, "--ip-ranges", "", "--size", "0.5",
        "--expires-at", "+1h", "--subscription", "CloudPOCV1"},
       ""},
      {{"--cluster-name", "Fourth", "--region-id", kCellStandard, "--ip-ranges", "", "--size",
        "1.0"},
       Action(kCellStandard, "Fourth", "null", "CloudStandardV1", "S1", "[]", "[]", 1)},
  };
  for (const Case& c : cases) {
    Session s;
    // Both plans used by the rows are active here. kSubscriptions would not do, as it has no
    // CloudPOCV1.
    s.service.AnswerData(
        "organizations",
        Organizations(
            R"([{"plan":"CloudStandardV1","expiredAt":null},{"plan":"CloudPOCV1","expiredAt":"2999-01-01T00:00:00Z"}])"));
    // The new cluster is still in PendingCreation, and the command prints its identifier without
    // asking for the state again: no lookup follows in the list of operations.
    s.service.AnswerData("clusterCreate", ClusterAnswer("PendingCreation", false));
    std::vector<std::string> args = {"create-cluster", "--cluster-password", kPassword};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Process p = s.Run(args);
    EXPECT_EQ(p.out, Success(ClusterIDData(kID))) << c.args[1];
    // Fatal on a mismatch, because the next line reads the second request.
    ASSERT_EQ(s.service.Operations(), (Ops{"organizations", "clusterCreate"})) << c.args[1];
    const std::string sent = Variables(s.service.Requests()[1].body);
    if (!c.action.empty()) {
      EXPECT_EQ(sent, c.action) << c.args[1];
    } else {
      // A relative expiry lands an hour from now, in UTC.
      EXPECT_NE(sent.find(R"("plan":"CloudPOCV1","isH0":null,"customClusterSize":"S0")"),
                std::string::npos)
          << sent;
      // The search text includes the opening quote of the value, so an expiry sent as null is not
      // found and stops the test.
      const auto at = sent.find(R"("expiresAt":")");
      ASSERT_NE(at, std::string::npos) << sent;
      // The search text is 13 characters long, so at + 13 is the first character of the time and
      // the next quote ends it.
      const auto end = sent.find('"', at + 13);
      Result<Timestamp> expires = Timestamp::ParseRFC3339(sent.substr(at + 13, end - at - 13));
      // Must hold before expires is dereferenced below.
      ASSERT_TRUE(expires) << sent;
      const std::int64_t ahead = expires->Unix() - Timestamp::Now().Unix();
      // The clock is read here after the program has added its hour, so the distance cannot exceed
      // 3600 seconds. The lower bound leaves the run some 100 seconds to finish.
      EXPECT_TRUE(ahead > 3500 && ahead <= 3600) << sent;
    }
    // The clear password goes nowhere.
    for (const auto& r : s.service.Requests()) {
      EXPECT_EQ(r.body.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(p.out.find(kPassword), std::string::npos);
  }
}

// Several rows hold more than one mistake, so the message tells which check comes first. A past
// expiry together with an unknown region must complain about the expiry; a bad --size without a
// key must complain about the size.
TEST(CreateCluster, FailuresAndTheOrderOfChecks) {
  const std::string org = Organizations(kSubscriptions);
  // Here the standard plan has nothing but an expired subscription, and the create is refused. org
  // has an expired one beside an active one, and its last row gets past this check.
  const std::string expired_only =
      Organizations(R"([{"plan":"CloudStandardV1","expiredAt":"2001-01-01T00:00:00Z"}])");
  // A valid name and password, so that rows built on them get to the checks that follow.
  const std::vector<std::string> good = {"--cluster-name", "My cluster", "--cluster-password",
                                         kPassword};
  // Puts the command name first, then the valid flags, then those of the row. good is captured by
  // reference and has to stay alive while the table is built.
  auto with = [&good](std::vector<std::string> more) {
    std::vector<std::string> args = {"create-cluster"};
    args.insert(args.end(), good.begin(), good.end());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The portal address is taken from the build information, so the expectation follows the build
  // under test.
  const std::string key_message =
      "set the environmental variable CALMORA_API_KEY to the API Key (consider visiting portal " +
      std::string(calmora::build::kPortalURL) + " to generate a new API Key)";
  struct Case {
    // The blank name mixes a space, a tab and the ideographic space U+3000, so the check has to
    // recognize Unicode whitespace and not just ASCII.
    std::vector<std::string> args;
    // False for the rows that test the missing key. They expect no request at all, since the key
    // is looked for before the service is contacted.
    bool with_key;
    std::string organizations;
    // Times are reported in UTC: 15:04:05-0700 comes back as 22:04:05 +0000 UTC. The zero region
    // identifier is printed in full, unlike the empty parentheses of the cluster commands.
    std::string out;
    // The organizations query alone means that the refusal was made locally, before clusterCreate
    // was sent.
    Ops ops;
  } cases[] = {
      // A malformed flag before a missing key, a missing key before a
      // missing flag.
      {{"create-cluster", "--size", "2.3"},
       false,
       org,
       FailEnvelope("invalid argument \"2.3\" for \"--size\" flag: invalid --size 2.3, indicate "
                    "one of (0.25, 0.5, 1.0, 2.0, ...)"),
       {}},
      {{"create-cluster"}, false, org, FailEnvelope(key_message), {}},
      {{"create-cluster"},
       true,
       org,
       FailEnvelope("the flag --cluster-name should be set"),
       {"organizations"}},
      {{"create-cluster", "--cluster-name", " \t\u3000", "--region-id", kCellStandard},
       true,
       org,
       FailEnvelope("the flag --cluster-name should contain non-whitespace characters"),
       {"organizations"}},
      {{"create-cluster", "--cluster-name", "My cluster", "--cluster-password", "short"},
       true,
       org,
       FailEnvelope("the flag --cluster-password must be at least 8 characters"),
       {"organizations"}},
      // The region before the IP ranges.
      {with({"--ip-ranges", ""}),
       true,
       org,
       FailEnvelope("the flag --region-id should be set, run `calmora list-regions` to list the "
                    "available regions and get their IDs"),
       {"organizations"}},
      {with({"--region-id", kCellStandard}),
       true,
       org,
       FailEnvelope("the flag --ip-ranges should be set (e.g., 192.168.0.1/32, \"\" to allow all "
                    "the traffic, 192.168.0.1/32,192.168.0.2/32 to allow multiple IP ranges)"),
       {"organizations"}},
      // The expiry before the region.
      {with(
           {"--region-id", kZeroID, "--ip-ranges", "", "--expires-at", "2020-01-02T15:04:05-0700"}),
       true,
       org,
       FailEnvelope("expiration time (2020-01-02 22:04:05 +0000 UTC) must be in the future"),
       {"organizations"}},
      {with({"--region-id", kZeroID, "--ip-ranges", ""}),
       true,
       org,
       FailEnvelope("region with ID (00000000-0000-0000-0000-000000000000) not found, run "
                    "`calmora list-regions` to list the available regions and get their IDs"),
       {"organizations"}},
      {with({"--region-id", "0c000000-0000-4000-8000-0000000000ff", "--ip-ranges", ""}),
       true,
       org,
       FailEnvelope("region with ID (0c000000-0000-4000-8000-0000000000ff) not found, run "
                    "`calmora list-regions` to list the available regions and get their IDs"),
       {"organizations"}},
      {with({"--region-id", kCellStandard, "--ip-ranges", ""}),
       true,
       expired_only,
       FailEnvelope("no active subscription (CloudStandardV1) found for the organization (Acme), "
                    "contact support"),
       {"organizations"}},
      {with({"--region-id", kCellStandard, "--ip-ranges", "", "--subscription", "CloudTrialV1"}),
       true,
       org,
       FailEnvelope("no active subscription (CloudTrialV1) found for the organization (Acme), "
                    "contact support"),
       {"organizations"}},
      {with({"--region-id", kCellStandard, "--ip-ranges", ""}),
       true,
       org,
       ErrorEnvelope("graphql: the name is taken"),
       {"organizations", "clusterCreate"}},
  };
  for (const Case& c : cases) {
    Session s;
    // Replaces the whole environment of the session. The service address stays, so the run fails
    // for want of a key and not for want of a service.
    if (!c.with_key) s.env = {"STATE_SERVICE_URL=" + s.service.URL()};
    s.service.AnswerData("organizations", c.organizations);
    // Scripted for each row but reached by the last one only, which has passed the local checks.
    // An earlier row that slipped through would show this text instead of its own message.
    s.service.AnswerError("clusterCreate", "the name is taken");
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    const Process p = s.Run(c.args);
    EXPECT_EQ(p.out, c.out) << what;
    EXPECT_EQ(s.service.Operations(), c.ops) << what;
    // The refusals must not quote the password back, not even those that come after it was
    // accepted.
    EXPECT_EQ(p.out.find(kPassword), std::string::npos) << what;
    for (const auto& r : s.service.Requests()) {
      EXPECT_EQ(r.body.find(kPassword), std::string::npos) << what;
    }
  }
}

// The help is compared byte for byte, so blank lines, tabs in the examples and the padding of the
// flag column are all part of the expectation.
TEST(ClusterCommands, HelpIsExact) {
  // Ends the help of each of the five commands. It starts with a newline to set it off from the
  // command's own flags.
  const std::string global =
      "\nGlobal Flags:\n"
      "      --api-key string   The Managed Service API key. To generate an API key, visit " +
      std::string(calmora::build::kPortalURL) + "\n";
  // The flag as newClusterIDCommand declares it, with UUID standing for the type of the value.
  const std::string id_flag =
      "      --cluster-id UUID   The ID of the Managed Service cluster. Run \"calmora "
      "list-clusters\" to view the list of available clusters and their IDs\n";
  // The help of the three commands built on --cluster-id differs only in name and description. The
  // gap behind --help is padded to the width of --cluster-id UUID. list-clusters cannot use this,
  // because its longer --include-terminated widens the column and its --cluster-id is described
  // differently.
  auto id_command = [&](const std::string& name, const std::string& description) {
    return description + "\n\nUsage:\n  calmora " + name + " [flags]\n\nFlags:\n" + id_flag +
           "  -h, --help              Help information for the \"" + name + "\" command\n" + global;
  };
  struct Case {
    std::string command;
    std::string help;
  } cases[] = {
      {"list-clusters",
       "The `calmora list-clusters` command lists Managed Service clusters.\n\n"
       "By default, only non-terminated clusters are listed. Use the `--include-terminated` flag "
       "to include terminated clusters. Use the `--cluster-id` flag to view information about a "
       "specific cluster.\n\n"
       "The command outputs `name`, `clusterID`, `region`, `size`, `state`, `version`, "
       "`firewallRanges`, `createdAt`, `expiresAt`, and `terminatedAt` values of each cluster.\n\n"
       "`name` is the name of the cluster specified in the `calmora create-cluster "
       "--cluster-name` command.\n\n"
       "`clusterID` is the ID of the cluster. It may be used as input to the commands `calmora "
       "suspend-cluster`, `calmora resume-cluster`, `calmora terminate-cluster`, and `calmora "
       "list-clusters` (this command) under the `--cluster-id` flag.\n\n"
       "`region` is the region where the cluster is located. Run `calmora list-regions --help` "
       "for more information.\n\n"
       "`size` is the size of the cluster in decimals, the value of which is specified in the "
       "`calmora create-cluster --size` command.\n\n"
       "`state` is the state of the cluster, which can have the following values: `Active`, "
       "`Terminated`, `Suspending`, `Suspended`, and `Resuming`.\n\n"
       "`version` is the Calmora DB version in Semantic Versioning (SemVer) format, e.g., "
       "7.5.8.\n\n"
       "`firewallRanges` lists IPs in CIDR notation from where the cluster may be reached, e.g., "
       "203.0.113.38/32. If no value is returned, it indicates that a cluster can be reached from "
       "any IP address.\n\n"
       "`createdAt` indicates the creation timestamp in UTC.\n\n"
       "`expiresAt` indicates the expiration timestamp in UTC. The cluster never expires if a "
       "value is not specified for this option.\n\n"
       "`terminatedAt` indicates the termination timestamp in UTC. The cluster is not terminated "
       "if a value is not specified for this option.\n\n"
       "Examples:\n\n"
       "  # lists non-terminated clusters\n"
       "  calmora list-clusters\n\n"
       "  # lists all clusters including terminated clusters\n"
       "  calmora list-clusters --include-terminated\n\n"
       "  # lists information about a single cluster in any state\n"
       "  calmora list-clusters --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19\n\n"
       "Usage:\n  calmora list-clusters [flags]\n\nFlags:\n"
       "      --cluster-id UUID      ID of the cluster to list\n"
       "  -h, --help                 Help information for the \"list-clusters\" command\n"
       "      --include-terminated   Include terminated clusters\n" +
           global},
      {"create-cluster",
       "The `calmora create-cluster` command creates a Managed Service cluster.\n\n"
       "The command outputs the `clusterID` of the cluster that is being created. It may take "
       "some time for the cluster to reach the active state. Run `calmora list-clusters "
       "--cluster-id <clusterID>` to view the cluster status.\n\n"
       "Examples:\n\n"
       "  calmora create-cluster \\\n"
       "\t--cluster-name \"My First Cluster\" \\\n"
       "\t--cluster-password Wol9rWol9r \\\n"
       "\t--region-id ef8d7728-c25c-465c-bd4f-46aa728c01fc \\\n"
       "\t--ip-ranges \"\"\n\n"
       "  calmora create-cluster \\\n"
       "\t--cluster-name \"My Second Cluster\" \\\n"
       "\t--cluster-password Wol9rWol9r2785 \\\n"
       "\t--region-id 8d3fb71f-4eb8-4ca7-ae85-547cd98887c8 \\\n"
       "\t--ip-ranges \"192.168.0.1/32\" \\\n"
       "\t--size 0.5\n\n"
       "  calmora create-cluster \\\n"
       "\t--cluster-name \"My Third Cluster\"\\\n"
       "\t--cluster-password Wol9rWol9r2785tailed \\\n"
       "\t--region-id 8d3fb71f-4eb8-4ca7-ae85-547cd98887c8 \\\n"
       "\t--ip-ranges \"192.168.0.1/32\" \\\n"
       "\t--size 1.0 \\\n"
       "\t--expires-at 2022-01-02T15:04:05-0700\n\n"
       "Usage:\n  calmora create-cluster [flags]\n\nFlags:\n"
       "      --cluster-name string       A user-friendly name to identify the cluster. Run "
       "\"calmora list-clusters\" to see names of clusters\n"
       "      --cluster-password string   A password to connect to the cluster. It must contain at "
       "least 8 characters including uppercase, lowercase, and special characters\n"
       "      --expires-at TIME           Expiration time of the cluster. Format: ISO 8601 or "
       "duration relative to the current time (e.g., \"2006-01-02T15:04:05-0700\", "
       "\"2006-01-02\", \"+3h30m\"). The value must be a future time. The default value is "
       "\u201cNever Expire\u201d. Specifying a time zone is optional but recommended. If no time "
       "zone is specified, the local time zone of the computer on which the command is run will "
       "be used\n"
       "  -h, --help                      Help information for the \"create-cluster\" command\n"
       "      --ip-ranges CIDR            List of IP addresses that are allowed to connect to the "
       "cluster in CIDR notation (e.g., \"\" to allow all traffic, \"192.168.0.1/32\", "
       "\"8.8.8.8/24,192.168.0.1/32\" to allow multiple IP address ranges)\n"
       "      --region-id UUID            ID of the region where the cluster will be located. Run "
       "\"calmora list-regions\" to find available regions and their IDs\n"
       "      --size SIZE                 Size of the cluster in decimals (e.g., 0.25, 0.5, 1.0, "
       "2.0). The default value is 0.25. Note that S-00 represents 0.25 size, S-0 for 0.5, S-1 "
       "for 1.0, S-2 for 2.0, and so on. Visit " +
           std::string(calmora::build::kPricingURL) +
           " for details on available cluster sizes and pricing\n" + global},
      {"suspend-cluster",
       id_command("suspend-cluster",
                  "The `calmora suspend-cluster` command suspends a Managed Service cluster.\n\n"
                  "Only unlimited storage clusters may be suspended, which are clusters that were "
                  "created in a region that supports unlimited storage. Otherwise, the cluster is "
                  "a standard cluster that cannot be suspended. Run `calmora list-regions` to "
                  "view information about regions. Run `calmora list-clusters` to view the region "
                  "of the cluster.\n\n"
                  "The command outputs the `clusterID` of the cluster that is being suspended. It "
                  "may take some time for the cluster to reach the suspended state. Run `calmora "
                  "list-clusters --cluster-id <clusterID>` to view the cluster status.\n\n"
                  "Example:\n"
                  "  calmora suspend-cluster --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19")},
      {"resume-cluster",
       id_command("resume-cluster",
                  "The `calmora resume-cluster` command resumes a Managed Service cluster.\n\n"
                  "Only unlimited storage clusters may be resumed, which are clusters that were "
                  "created in a region that supports unlimited storage. Otherwise, the cluster is "
                  "a standard cluster that cannot be resumed. Run `calmora list-regions` to view "
                  "information about regions. Run `calmora list-clusters` to view the region of "
                  "the cluster.\n\n"
                  "The command outputs the `clusterID` of the cluster that is resuming. It may "
                  "take some time for the cluster to reach the active state. Run `calmora "
                  "list-clusters --cluster-id <clusterID>` to view the cluster status.\n\n"
                  "Example:\n"
                  "  calmora resume-cluster --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19")},
      {"terminate-cluster",
       id_command(
           "terminate-cluster",
           "The `calmora terminate-cluster` command terminates a Managed Service cluster.\n\n"
           "This command outputs `clusterID` of the terminated cluster. Run `calmora "
           "list-clusters --cluster-id <clusterID>` to view the cluster status.\n\n"
           "Example:\n"
           "  calmora terminate-cluster --cluster-id da29721f-85dc-41ec-968e-3564b9b14e19")},
  };
  // No key, no service: help needs neither.
  const std::vector<std::string> env = {"PATH=/nonexistent"};
  for (const Case& c : cases) {
    // Asks for the help both as a flag of the command and through the help command; the two must
    // print the same text.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{c.command, "--help"}, {"help", c.command}}) {
      // Spawned directly with a bare environment, because a Session would supply the key and the
      // service address.
      const Process p = clitest::Spawn(clitest::BinaryPath(), args, &env);
      EXPECT_EQ(p.out, c.help) << c.command;
      // Help that was asked for belongs on standard output, so the error stream stays empty.
      EXPECT_EQ(p.err, "") << c.command;
    }
  }
  // The hidden --subscription is accepted all the same.
  Session s;
  // Drops the API key, which relies on it being the first entry of the session's environment.
  s.env.erase(s.env.begin());
  // Flag parsing comes before the check for the key, so getting the message about the key shows
  // that --subscription was parsed, although the help above does not list it.
  EXPECT_EQ(s.Run({"create-cluster", "--subscription", "CloudTrialV1"}).out,
            FailEnvelope("set the environmental variable CALMORA_API_KEY to the API Key "
                         "(consider visiting portal " +
                         std::string(calmora::build::kPortalURL) + " to generate a new API Key)"));
}

}  // namespace
}  // namespace calmora::cli::cluster
