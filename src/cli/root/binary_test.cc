// Runs the built program as a user would: exit status and what lands on
// standard output and standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "base/output.h"
#include "cli/root/entry.h"
#include "cli/root/testing.h"

namespace calmora::cli::root {
namespace {

using clitest::FailEnvelope;
using clitest::Process;
using clitest::Spawn;
using http::testing::RawServer;

TEST(Binary, ExitsZeroAndSplitsOutputLikeTheEntry) {
  const std::string binary = clitest::BinaryPath();
  ASSERT_FALSE(binary.empty()) << "run through ctest, which sets CALMORA_BINARY_DIR";
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;

  const std::vector<std::vector<std::string>> cases = {
      {}, {"version"}, {"foo"}, {"version", "--help=maybe"}, {"help", "nosuch"}, {"-h"},
  };
  for (const auto& args : cases) {
    calmora::Output out, err;
    calmora::cli::root::Run(args, out, err);
    const Process p = Spawn(binary, args);
    const std::string what = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(p.status, 0) << what;
    EXPECT_EQ(p.out, out.text()) << what;
    EXPECT_EQ(p.err, err.text()) << what;
  }
  // Only an unknown help topic reaches standard error.
  const Process topic = Spawn(binary, {"help", "nosuch"});
  EXPECT_EQ(topic.out, "");
  EXPECT_TRUE(topic.err.starts_with("Unknown help topic [`nosuch`]\nUsage:\n")) << topic.err;
  const Process fail = Spawn(binary, {"foo"});
  EXPECT_TRUE(fail.out.starts_with("{\n  \"status\": \"fail\"")) << fail.out;
  EXPECT_EQ(fail.err, "");
}

// What a raw listener got from the client: each connection's request
// (head and announced body), the bytes that followed it, and the client's
// command line as /proc showed it while that request was held unanswered.
struct Wire {
  struct Conn {
    std::string request, after, cmdline;
    // The owner of the client's /proc entries and the client's own user:
    // the kernel gives a process that may not be dumped to root.
    uid_t proc_owner = 0, client_uid = 0;
  };
  std::mutex mu;
  std::vector<Conn> conns;
  std::atomic<pid_t> client{0};
};

std::size_t ContentLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
}

// Reads from `fd` into `got` until it holds `want` bytes or the peer closes
// (want == npos), within ten seconds.
void ReadUntil(int fd, std::string& got, std::size_t want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buf[4096];
  while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

// Serves one connection: takes the request, reads the client's command
// line, then answers with `answer` (or hangs up when it is empty) and keeps
// whatever else arrives until the client closes.
RawServer::Script Listener(Wire& wire, std::string answer) {
  return [&wire, answer](int fd, const std::atomic<bool>& stopping) {
    Wire::Conn c;
    c.request = RawServer::ReadHead(fd, stopping);
    const std::size_t head = c.request.find("\r\n\r\n");
    if (head != std::string::npos) {
      ReadUntil(fd, c.request, head + 4 + ContentLength(c.request.substr(0, head + 2)));
    }
    for (int i = 0; i < 1000 && wire.client == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string proc = "/proc/" + std::to_string(wire.client);
    c.cmdline = clitest::ReadFile(proc + "/cmdline");
    std::replace(c.cmdline.begin(), c.cmdline.end(), '\0', ' ');
    struct stat st{};
    if (::stat((proc + "/status").c_str(), &st) == 0) c.proc_owner = st.st_uid;
    const std::string status = clitest::ReadFile(proc + "/status");
    if (const std::size_t at = status.find("\nUid:\t"); at != std::string::npos) {
      c.client_uid = static_cast<uid_t>(std::stoul(status.substr(at + 6)));
    }
    if (!answer.empty()) {
      RawServer::WriteAll(fd, answer);
      ReadUntil(fd, c.after, std::string::npos);
    }
    std::lock_guard lock(wire.mu);
    wire.conns.push_back(std::move(c));
  };
}

std::string HTTPAnswer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

void Replace(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
    text.replace(at, from.size(), to);
  }
}

// The process's own hygiene: standard descriptors, secrets on the command
// line and in the service URL, and URLs refused before anything is sent.
TEST(Binary, KeepsSecretsAndOutputOffTheWireAndOutOfSight) {
  const std::string binary = clitest::BinaryPath();
  ASSERT_FALSE(binary.empty()) << "run through ctest, which sets CALMORA_BINARY_DIR";

  const std::string orgs = HTTPAnswer(
      R"({"data":{"organizations":[{"name":"Acme","orgID":"0a000000-0000-4000-8000-000000000001",)"
      R"("projects":[{"projectID":"0b000000-0000-4000-8000-000000000002",)"
      R"("orgID":"0a000000-0000-4000-8000-000000000001","name":"p"}],"cells":[],)"
      R"("subscriptions":[]}]}})");
  const std::string kEmpty = "{\n  \"status\": \"success\",\n  \"data\": {}\n}\n";
  const std::string kKey = "Fl4g-k3y-value", kPassword = "Wol9rWol9r-pw";
  const std::string kNoRegion = FailEnvelope(
      "the flag --region-id should be set, run `calmora list-regions` to list the available "
      "regions and get their IDs");
  const std::string kRefused =
      "failed to establish the connection with the State Service located at {URL}: Post "
      "\"{URL}/public\": ";

  // In `url` and `out`: {PORT} is the listener's port, {WRAPPED}
  // that port plus 65536, {URL} the service URL (one without a password).
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string url;
    std::vector<int> closed;  // standard descriptors the run starts without
    bool answer;              // the listener answers the organizations call, or hangs up
    int connections;          // that reach the listener
    std::string out;          // the envelope, unless standard output is closed
    std::string bearer = {};  // the credential of the request
    std::vector<std::string> hidden_in_cmdline = {};  // while the request is held
    std::vector<std::string> hidden = {};             // from the output and from the wire
    std::vector<std::string> not_sent = {};           // from the wire
    std::string stdout_to = {};                       // a file standard output goes to instead
    int status = 0;
    std::string err = {};
    // Run as a user other than root (the tests' own user, or nobody when
    // that is root), so that the kernel shows whether the process may be
    // dumped: it may hold the key while the request is out.
    bool unprivileged = false;
  } cases[] = {
      // No envelope can reach a closed standard output: the run says so and
      // ends before it reaches the service, as one that cannot write does.
      {"stdout closed",
       {"list-regions"},
       "",
       {1},
       true,
       0,
       "",
       "",
       {},
       {},
       {},
       "",
       1,
       "calmora: cannot write to standard output (Bad file descriptor)\n"},
      {"stdin closed", {"list-regions"}, "", {0}, true, 1, kEmpty, "env-k3y"},
      {"stderr closed", {"list-regions"}, "", {2}, true, 1, kEmpty, "env-k3y"},
      {"all three closed", {"list-regions"}, "", {0, 1, 2}, true, 0, "", "", {}, {}, {}, "", 1},
      {"separate values",
       {"create-cluster", "--cluster-name", "My First Cluster", "--cluster-password", kPassword,
        "--api-key", kKey},
       "",
       {},
       true,
       1,
       kNoRegion,
       kKey,
       {kPassword, kKey}},
      {"inline values",
       {"create-cluster", "--cluster-name=My First Cluster", "--cluster-password=" + kPassword,
        "--api-key=" + kKey},
       "",
       {},
       true,
       1,
       kNoRegion,
       kKey,
       {kPassword, kKey}},
      {"values ahead of the command",
       {"--cluster-password", kPassword, "--api-key=" + kKey, "create-cluster", "--cluster-name",
        "My First Cluster"},
       "",
       {},
       true,
       1,
       kNoRegion,
       kKey,
       {kPassword, kKey}},
      {"after a flag whose value is --",
       {"create-cluster", "--cluster-name", "--", "--cluster-password", kPassword, "--api-key",
        kKey},
       "",
       {},
       true,
       1,
       FailEnvelope("the flag --cluster-name must be at least 5 characters long"),
       kKey,
       {kPassword, kKey}},
      {"password in the URL",
       {"list-regions"},
       "http://admin:Sup3rSecretPW@127.0.0.1:{PORT}",
       {},
       false,
       1,
       FailEnvelope("failed to establish the connection with the State Service located at "
                    "http://admin:xxxxx@127.0.0.1:{PORT}: Post "
                    "\"http://admin:xxxxx@127.0.0.1:{PORT}/public\": no valid answer from "
                    "127.0.0.1:{PORT}: the connection closed without an answer (if the server "
                    "expects TLS, use an https:// URL)"),
       "env-k3y",
       {},
       {"Sup3rSecretPW"},
       {"admin"}},
      {"password in a URL that does not parse",
       {"list-regions"},
       "http://admin:Sup3r#SecretPW@127.0.0.1:{PORT}",
       {},
       false,
       0,
       FailEnvelope("failed to establish the connection with the State Service located at "
                    "http://admin:xxxxx@127.0.0.1:{PORT}: parse "
                    "\"http://admin:xxxxx@127.0.0.1:{PORT}/public\": invalid URL"),
       "",
       {},
       {"Sup3r", "SecretPW"}},
      {"port 0",
       {"list-regions"},
       "http://127.0.0.1:0",
       {},
       true,
       0,
       FailEnvelope(kRefused + "invalid port \"0\"")},
      {"port 65536",
       {"list-regions"},
       "http://127.0.0.1:65536",
       {},
       true,
       0,
       FailEnvelope(kRefused + "invalid port \"65536\"")},
      {"port 99999",
       {"list-regions"},
       "http://127.0.0.1:99999",
       {},
       true,
       0,
       FailEnvelope(kRefused + "invalid port \"99999\"")},
      {"port that wraps onto the listener",
       {"list-regions"},
       "http://127.0.0.1:{WRAPPED}",
       {},
       true,
       0,
       FailEnvelope(kRefused + "invalid port \"{WRAPPED}\"")},
      {"percent-encoded host",
       {"list-regions"},
       "http://127.0.0.%31:{PORT}",
       {},
       true,
       0,
       FailEnvelope(kRefused + "invalid host \"127.0.0.%31\" (percent-encoded)")},
      {"empty host",
       {"list-regions"},
       "http://:{PORT}",
       {},
       true,
       0,
       FailEnvelope(kRefused + "no host in request URL")},
      {"empty host after a user",
       {"list-regions"},
       "http://admin:Sup3rSecretPW@:{PORT}",
       {},
       true,
       0,
       FailEnvelope("failed to establish the connection with the State Service located at "
                    "http://admin:xxxxx@:{PORT}: Post \"http://admin:xxxxx@:{PORT}/public\": no "
                    "host in request URL"),
       "",
       {},
       {"Sup3rSecretPW"}},
      {"ftp",
       {"list-regions"},
       "ftp://127.0.0.1:{PORT}",
       {},
       true,
       0,
       FailEnvelope(kRefused + "unsupported protocol scheme \"ftp\"")},
      {"password in the URL flag",
       {"list-regions", "--state-service-url", "http://admin:Sup3rSecretPW@127.0.0.1:{PORT}"},
       "",
       {},
       false,
       1,
       FailEnvelope("failed to establish the connection with the State Service located at "
                    "http://admin:xxxxx@127.0.0.1:{PORT}: Post "
                    "\"http://admin:xxxxx@127.0.0.1:{PORT}/public\": no valid answer from "
                    "127.0.0.1:{PORT}: the connection closed without an answer (if the server "
                    "expects TLS, use an https:// URL)"),
       "env-k3y",
       {"Sup3rSecretPW", "admin"},
       {"Sup3rSecretPW"},
       {"admin"}},
      {"not dumpable while it holds the key",
       {"list-regions", "--api-key", kKey},
       "",
       {},
       true,
       1,
       kEmpty,
       kKey,
       {kKey},
       {},
       {},
       "",
       0,
       "",
       true},
      // The one run that does not end with status 0: the envelope is lost.
      {"output that cannot be written",
       {"list-regions"},
       "",
       {},
       true,
       1,
       "",
       "env-k3y",
       {},
       {},
       {},
       "/dev/full",
       1,
       "calmora: cannot write to standard output (No space left on device)\n"},
  };
  // As root, the unprivileged cases run as nobody.
  const bool root = ::geteuid() == 0;
  for (Case& c : cases) {
    Wire wire;
    std::optional<Process> p;
    std::string url;
    {
      RawServer listener(Listener(wire, c.answer ? orgs : ""));
      const std::string port = std::to_string(listener.port());
      const std::string wrapped = std::to_string(listener.port() + 65536);
      std::vector<std::string*> texts = {&c.url, &c.out};
      for (std::string& arg : c.args) texts.push_back(&arg);
      for (std::string* text : texts) {
        Replace(*text, "{PORT}", port);
        Replace(*text, "{WRAPPED}", wrapped);
      }
      url = c.url.empty() ? listener.URL() : c.url;
      Replace(c.out, "{URL}", url);
      const std::vector<std::string> env = {"CALMORA_API_KEY=env-k3y", "STATE_SERVICE_URL=" + url,
                                            "TZ=UTC"};
      clitest::SpawnOptions options{c.closed, [&wire](pid_t pid) { wire.client = pid; },
                                    c.stdout_to};
      if (c.unprivileged && root) {
        std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                         binary};
        args.insert(args.end(), c.args.begin(), c.args.end());
        p = Spawn("/usr/bin/setpriv", args, &env, options);
      } else {
        p = Spawn(binary, c.args, &env, options);
      }
    }  // the listener has finished every connection

    EXPECT_EQ(p->status, c.status) << c.name;
    EXPECT_EQ(p->out, c.out) << c.name;
    EXPECT_EQ(p->err, c.err) << c.name;
    EXPECT_EQ(wire.conns.size(), static_cast<std::size_t>(c.connections)) << c.name;
    for (const Wire::Conn& conn : wire.conns) {
      EXPECT_TRUE(conn.request.starts_with("POST /public HTTP/1.1\r\n")) << c.name;
      EXPECT_NE(conn.request.find("\r\nAuthorization: Bearer " + c.bearer + "\r\n"),
                std::string::npos)
          << c.name << ": " << conn.request;
      EXPECT_EQ(conn.after, "") << c.name << ": nothing but the request reaches the service";
      EXPECT_NE(conn.cmdline.find(binary), std::string::npos) << c.name << ": " << conn.cmdline;
      if (c.unprivileged) {
        EXPECT_NE(conn.client_uid, 0u) << c.name;
      }
      if (conn.client_uid != 0) {
        EXPECT_EQ(conn.proc_owner, 0u) << c.name << ": the process may be dumped";
      }
      for (const std::string& secret : c.hidden_in_cmdline) {
        EXPECT_EQ(conn.cmdline.find(secret), std::string::npos) << c.name << ": " << conn.cmdline;
      }
      for (const auto* list : {&c.hidden, &c.not_sent}) {
        for (const std::string& secret : *list) {
          EXPECT_EQ(conn.request.find(secret), std::string::npos) << c.name << ": " << conn.request;
        }
      }
    }
    for (const std::string& secret : c.hidden) {
      EXPECT_EQ(p->out.find(secret), std::string::npos) << c.name << ": " << p->out;
    }
  }
}

}  // namespace
}  // namespace calmora::cli::root
