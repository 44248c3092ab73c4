// list-regions and the connection check in front of it, run as the real
// binary against a scripted State Service.
#include "cli/cell/listregions.h"

#include <calmora/build_info.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/root/testing.h"

namespace calmora::cli::cell {
namespace {

using clitest::FailEnvelope;
using clitest::Process;
using clitest::Session;

// Shared tail of the messages that another key could cure: no key given, no organizations, or no
// projects.
const std::string kHint = "consider visiting portal " + std::string(calmora::build::kPortalURL) +
                          " to generate a new API Key";

// `projects` and `cells` are pasted in as raw JSON, so a caller can pass a list or `null`. `name`
// goes between quotes without escaping and must not hold quotes or backslashes.
std::string Organization(const std::string& name, const std::string& projects,
                         const std::string& cells) {
  return R"({"name":")" + name + R"(","orgID":"0a000000-0000-4000-8000-000000000001","projects":)" +
         projects + R"(,"cells":)" + cells + R"(,"subscriptions":[]})";
}

const std::string kProjects =
    R"([{"projectID":"0b000000-0000-4000-8000-000000000002","orgID":"0a000000-0000-4000-8000-000000000001","name":"p"}])";

// Replaces each "<URL>" in place. The search restarts at the front after every replacement, so
// `url` must not contain the placeholder itself, or the loop would not end.
void ReplaceURL(std::string& text, const std::string& url) {
  for (std::size_t at; (at = text.find("<URL>")) != std::string::npos;) text.replace(at, 5, url);
}

// A port on 127.0.0.1 where nothing listens: bound, never listened on,
// closed at the end of the test.
class ClosedPort {
 public:
  // The port in `addr` stays 0, which lets the system pick a free one; getsockname then reads back
  // which it was. Without a call to listen, a connection to that port is refused.
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // The socket stays open until here, so that the port remains taken and no other server started
  // during the test can be given it.
  ~ClosedPort() { ::close(fd_); }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(ListRegions, PrintsEveryRegionInServiceOrder) {
  Session s;
  // The first region carries a member that the output must drop, the second has an empty name and
  // an Unspecified provider, which are both left out, and the third has an all-zero ID, which is
  // printed all the same because `regionID` is not optional. The second organization has no
  // regions, so using it instead of the first would print an empty object.
  s.service.AnswerData(
      "organizations",
      "[" +
          Organization(
              "Acme", kProjects,
              R"([{"cellID":"0c000000-0000-4000-8000-000000000003","region":"US West 1 [Oregon]","provider":"GCP","bottomlessEnabled":true},
                  {"cellID":"0c000000-0000-4000-8000-000000000004","region":"","provider":"Unspecified"},
                  {"cellID":"00000000-0000-0000-0000-000000000000","region":"US West 1 [Oregon]","provider":"Azure"}])") +
          "," + Organization("Other", kProjects, "[]") + "]");
  const Process p = s.Run({"list-regions"});
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.err, "");
  EXPECT_EQ(p.out, R"({
  "status": "success",
  "data": {
    "regions": [
      {
        "regionID": "0c000000-0000-4000-8000-000000000003",
        "region": "US West 1 [Oregon]",
        "provider": "GCP"
      },
      {
        "regionID": "0c000000-0000-4000-8000-000000000004"
      },
      {
        "regionID": "00000000-0000-0000-0000-000000000000",
        "region": "US West 1 [Oregon]",
        "provider": "Azure"
      }
    ]
  }
}
)");
  // One request is enough: the answer that proves the connection also brings the regions.
  const auto requests = s.service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].operation, "organizations");
  EXPECT_EQ(requests[0].path, "/public");
  EXPECT_EQ(requests[0].authorization, "Bearer " + std::string(Session::kAPIKey));
}

TEST(ListRegions, NoRegionsPrintAnEmptyObject) {
  // An empty list and a null one must look the same to the user. The command checks that `Cells`
  // is present before it reads the list, and `regions` is left out in both cases.
  for (const std::string cells : {"[]", "null"}) {
    Session s;
    s.service.AnswerData("organizations", "[" + Organization("Acme", kProjects, cells) + "]");
    EXPECT_EQ(s.Run({"list-regions"}).out, "{\n  \"status\": \"success\",\n  \"data\": {}\n}\n")
        << cells;
  }
}

// Every way the connection check can end the run. The API key and the
// URL of the service are resolved from the session's environment unless
// the case changes them.
TEST(ConnectionCheck, FailuresEndTheRunBeforeTheCommand) {
  // Declared before the table and kept to the end of the test, since the refused connection in the
  // last part needs the port to stay taken.
  ClosedPort closed;
  struct Case {
    std::string name;
    // Because empty means unchanged, a case without a key still has to list the URL variable.
    std::vector<std::string> env;  // replaces the session's environment when not empty
    std::vector<std::string> args;
    // Has no effect in the cases that expect 0 requests, which end before the service is asked.
    int answer_status;
    std::string answer;   // the organizations answer, with content type text/plain for non-200
    std::string message;  // "<URL>" stands for the fake service's URL
    // 0 when the run ends on its arguments or settings, 1 when the service's answer is what ends
    // it. In the case with two organizations only the second has projects, and the run still
    // fails, so the check looks at the first alone.
    std::size_t requests;
  } cases[] = {
      {"no key",
       {"STATE_SERVICE_URL=<URL>"},
       {"list-regions"},
       200,
       "",
       "set the environmental variable CALMORA_API_KEY to the API Key (" + kHint + ")",
       0},
      {"empty key flag, no variable",
       {"STATE_SERVICE_URL=<URL>"},
       {"list-regions", "--api-key="},
       200,
       "",
       "set the environmental variable CALMORA_API_KEY to the API Key (" + kHint + ")",
       0},
      {"empty URL variable",
       {"CALMORA_API_KEY=k", "STATE_SERVICE_URL="},
       {"list-regions"},
       200,
       "",
       "set the flag --state-service-url to the location of the State Service or use "
       "STATE_SERVICE_URL environment variable",
       0},
      {"401 with a text body",
       {},
       {"list-regions"},
       401,
       "invalid API key",
       "failed to establish the connection with the State Service located at <URL>: graphql: "
       "server returned a non-200 status code: 401",
       1},
      {"service error",
       {},
       {"list-clusters"},
       200,
       R"({"errors":[{"message":"key revoked"}]})",
       "failed to establish the connection with the State Service located at <URL>: graphql: key "
       "revoked",
       1},
      {"no organizations",
       {},
       {"list-regions"},
       200,
       R"({"data":{"organizations":[]}})",
       "the API Key gives access to no organizations (" + kHint + ")",
       1},
      {"first organization without projects",
       {},
       {"create-cluster"},
       200,
       R"({"data":{"organizations":[)" + Organization("A", "[]", "[]") + "," +
           Organization("B", kProjects, "[]") + "]}}",
       "the API Key gives access to no projects (" + kHint + ")",
       1},
      {"extra argument",
       {},
       {"list-regions", "extra"},
       200,
       "",
       "unknown command \"extra\" for \"calmora list-regions\"",
       0},
  };
  // A new session for every case keeps the request counts apart.
  for (Case& c : cases) {
    Session s;
    // The service's address is known only once the session exists, so the placeholders are filled
    // in here and not in the table.
    ReplaceURL(c.message, s.service.URL());
    if (!c.env.empty()) {
      for (std::string& e : c.env) ReplaceURL(e, s.service.URL());
      s.env = c.env;
    }
    // The cases spell out the whole body, with its `data` or `errors` member, so that one table
    // can hold good answers, service errors and plain text.
    s.service.Script("organizations", c.answer, c.answer_status,
                     c.answer_status == 200 ? "application/json" : "text/plain");
    const Process p = s.Run(c.args);
    // The exit status is 0 even for a failure; scripts have to read the `status` member of the
    // envelope on standard output. Standard error stays empty.
    EXPECT_EQ(p.status, 0) << c.name;
    EXPECT_EQ(p.out, FailEnvelope(c.message)) << c.name;
    EXPECT_EQ(p.err, "") << c.name;
    // No failure message may show the session's key.
    EXPECT_EQ(p.out.find(Session::kAPIKey), std::string::npos) << c.name;
    EXPECT_EQ(s.service.Requests().size(), c.requests) << c.name;
    // Any other operation here would mean that the command itself had started in spite of the
    // failed check.
    for (const auto& r : s.service.Requests()) EXPECT_EQ(r.operation, "organizations") << c.name;
  }

  // A refused connection quotes the URL as it was resolved, then the cause.
  Session s;
  // The session's own service is running but is not named in the environment, so the count of 0
  // requests below shows that the run did not turn to it.
  s.env = {"CALMORA_API_KEY=k", "STATE_SERVICE_URL=" + closed.URL()};
  const Process p = s.Run({"list-regions"});
  // Only the start is compared, because the cause after the last colon is the system's wording.
  EXPECT_TRUE(p.out.starts_with(
      "{\n  \"status\": \"fail\",\n  \"data\": \"failed to establish the connection with the "
      "State Service located at " +
      closed.URL() + ": "))
      << p.out;
  EXPECT_EQ(s.service.Requests().size(), 0u);
}

TEST(ConnectionCheck, FlagsWinOverTheEnvironment) {
  ClosedPort closed;
  struct Case {
    // The flag is given both after and before the command name, and as one argument or two, since
    // all of these must be accepted.
    std::vector<std::string> args;
    // Where the flag must win, the variable holds a closed port or nothing at all. If the variable
    // were used after all, no request would reach the fake service and the count below would fail.
    std::string url_variable;  // "<URL>": the fake service
    std::string authorization;
  } cases[] = {
      // The flag's key over the variable's; an empty flag falls back to it.
      {{"list-regions", "--api-key", "flag-key"}, "<URL>", "Bearer flag-key"},
      {{"list-regions", "--api-key="}, "<URL>", "Bearer env-key"},
      // The flag's URL over the variable's, which leads nowhere.
      {{"list-regions", "--state-service-url", "<URL>"}, closed.URL(), "Bearer env-key"},
      {{"--state-service-url=<URL>", "list-regions"}, "", "Bearer env-key"},
  };
  for (Case& c : cases) {
    Session s;
    // Both the arguments and the variable can hold the placeholder; a text without it, such as the
    // closed port's URL, passes through unchanged.
    for (std::string& a : c.args) ReplaceURL(a, s.service.URL());
    ReplaceURL(c.url_variable, s.service.URL());
    s.env = {"CALMORA_API_KEY=env-key", "STATE_SERVICE_URL=" + c.url_variable};
    s.service.AnswerData("organizations", "[" + Organization("Acme", kProjects, "[]") + "]");
    const Process p = s.Run(c.args);
    EXPECT_EQ(p.out, "{\n  \"status\": \"success\",\n  \"data\": {}\n}\n") << c.args.back();
    // The key travels in the header alone.
    EXPECT_EQ(p.out.find("-key"), std::string::npos) << p.out;
    const auto requests = s.service.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.args.back();
    // "-key" is the common end of "flag-key" and "env-key", so one search covers both keys,
    // whichever was used.
    EXPECT_EQ(requests[0].body.find("-key"), std::string::npos);
    EXPECT_EQ(requests[0].authorization, c.authorization) << c.args.back();
  }
}

TEST(ListRegions, HelpNeedsNoKeyNorService) {
  // The full text is compared, so a change to LongHelp, to the flags or to the layout of the help
  // has to be made here as well. `--state-service-url` works as a flag but is not listed.
  const std::string help =
      "The `calmora list-regions` command lists Managed Service regions.\n"
      "\n"
      "The command output contains the following information about each region: `regionID`, "
      "`region`, and `provider`.\n"
      "\n"
      "`regionID` is the ID of the region. It may be used as input to the `calmora create-cluster "
      "--region-id <regionID>` command. Clusters can be created in different regions.\n"
      "\n"
      "`region` provides information about the region, e.g., `US West 1 (Oregon)`.\n"
      "\n"
      "`provider` specifies the provider within the region, e.g., `GCP`.\n"
      "\n"
      "Example:\n"
      "  calmora list-regions\n"
      "\n"
      "Usage:\n"
      "  calmora list-regions [flags]\n"
      "\n"
      "Flags:\n"
      "  -h, --help   Help information for the \"list-regions\" command\n"
      "\n"
      "Global Flags:\n"
      "      --api-key string   The Managed Service API key. To generate an API key, visit " +
      std::string(calmora::build::kPortalURL) + "\n";
  // Both ways of asking for help must print the same text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list-regions", "--help"}, {"help", "list-regions"}}) {
    // With neither the key nor the URL set, a run that went through the connection check would
    // print a failure in place of the help.
    std::vector<std::string> env = {"PATH=/nonexistent"};
    const Process p = clitest::Spawn(clitest::BinaryPath(), args, &env);
    EXPECT_EQ(p.out, help) << args[0];
    EXPECT_EQ(p.err, "") << args[0];
  }
}

}  // namespace
}  // namespace calmora::cli::cell
