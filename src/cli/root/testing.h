// Test support for running the built program as a user would: the path of
// the binary, a run with a controlled environment that captures standard
// output, standard error and the exit status, and a scripted State Service
// on 127.0.0.1 that records every request it gets. Used only by tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/http/testing.h"
#include "base/json/writer.h"
#include "base/thread_annotations.h"

namespace calmora::cli::clitest {

struct Process {
  int status = -1;
  std::string out, err;
};

// The calmora binary of the build tree the tests run in, or empty when
// the tests run outside CTest, which names the build tree.
inline std::string BinaryPath() {
  const char* build = std::getenv("CALMORA_BINARY_DIR");
  if (build == nullptr) return {};
  return std::string(build) + "/src/cli/calmora";
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// How a child starts beyond its arguments and environment.
struct SpawnOptions {
  // Standard descriptors the child starts without (closed, not redirected);
  // what it would have written there is not captured.
  std::vector<int> closed;
  // Called with the child's process id as soon as it is known.
  std::function<void(pid_t)> started;
  // Where standard output goes instead of being captured, when not empty.
  std::string stdout_to;
};

// Runs `binary` with `args` and exactly the environment `env` ("NAME=value"
// entries), or the test's own environment when `env` is null.
inline Process Spawn(const std::string& binary, const std::vector<std::string>& args,
                     const std::vector<std::string>* env = nullptr,
                     const SpawnOptions& options = {}) {
  static std::atomic<int> counter{0};
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("calmora_process_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  const std::string out_path = (dir / "out").string(), err_path = (dir / "err").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const auto closed = [&](int fd) {
    return std::find(options.closed.begin(), options.closed.end(), fd) != options.closed.end();
  };
  const std::string& stdout_path = options.stdout_to.empty() ? out_path : options.stdout_to;
  for (const auto& [fd, path] : {std::pair{1, &stdout_path}, std::pair{2, &err_path}}) {
    if (!closed(fd)) {
      posix_spawn_file_actions_addopen(&actions, fd, path->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    }
  }
  for (int fd : options.closed) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (env != nullptr) {
    for (const auto& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  Process p;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(),
                             env != nullptr ? envp.data() : ::environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    if (options.started) options.started(pid);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    p.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    p.out = ReadFile(out_path);
    p.err = ReadFile(err_path);
  }
  std::filesystem::remove_all(dir);
  return p;
}

// A State Service stand-in: answers each GraphQL operation, recognised by
// its top-level field, with a scripted status and body, and records every
// request. An operation without a script gets a GraphQL error naming it.
class FakeStateService {
 public:
  struct Request {
    std::string path;
    std::string authorization;
    std::string body;
    std::string operation;  // the top-level field, or "?" when unknown
  };
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
  };

  FakeStateService() {
    server_.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Request r{req.path, req.get_header_value("Authorization"), req.body, OperationOf(req.body)};
      Answer a;
      {
        MutexLock lock(mu_);
        requests_.push_back(r);
        auto it = answers_.find(r.operation);
        a = it != answers_.end()
                ? it->second
                : Answer{200, R"({"errors":[{"message":"no script for )" + r.operation + "\"}]}"};
      }
      res.status = a.status;
      res.set_content(a.body, a.content_type);
    });
    server_.Start();
  }

  std::string URL() const { return server_.URL(); }

  void Script(const std::string& operation, std::string body, int status = 200,
              std::string content_type = "application/json") {
    MutexLock lock(mu_);
    answers_[operation] = {status, std::move(body), std::move(content_type)};
  }
  // The data member of a successful answer to `operation`.
  void AnswerData(const std::string& operation, const std::string& value) {
    Script(operation, "{\"data\":{\"" + operation + "\":" + value + "}}");
  }
  void AnswerError(const std::string& operation, const std::string& message) {
    Script(operation, "{\"errors\":[{\"message\":\"" + message + "\"}],\"data\":null}");
  }

  std::vector<Request> Requests() const {
    MutexLock lock(mu_);
    return requests_;
  }
  // The operations requested, in order.
  std::vector<std::string> Operations() const {
    std::vector<std::string> out;
    for (const Request& r : Requests()) out.push_back(r.operation);
    return out;
  }
  void ClearRequests() {
    MutexLock lock(mu_);
    requests_.clear();
  }

 private:
  static std::string OperationOf(const std::string& body) {
    for (const char* op : {"organizations", "clusterCreate", "clusterTerminate", "clusterPause",
                           "clusterResume", "clusters", "cluster"}) {
      const std::string call = std::string(op) + (std::string(op) == "organizations" ? " {" : "(");
      if (body.find(call) != std::string::npos) return op;
    }
    return "?";
  }

  mutable Mutex mu_;
  std::map<std::string, Answer> answers_ GUARDED_BY(mu_);
  std::vector<Request> requests_ GUARDED_BY(mu_);
  // Last, so that it is destroyed first: its worker thread answers with
  // the members above and is joined before they go.
  http::testing::FakeServer server_;
};

// The envelopes of a refusal and of a service error, as printed.
inline std::string FailEnvelope(std::string_view message) {
  std::string data;
  json::AppendString(data, message);
  return "{\n  \"status\": \"fail\",\n  \"data\": " + data + "\n}\n";
}
inline std::string ErrorEnvelope(std::string_view message) {
  std::string text;
  json::AppendString(text, message);
  return "{\n  \"status\": \"error\",\n  \"message\": " + text + "\n}\n";
}

// The binary against a FakeStateService, with an API key and the service's
// URL in an otherwise empty environment (TZ pinned to UTC).
class Session {
 public:
  static constexpr std::string_view kAPIKey = "k3y-0f-the-session";

  FakeStateService service;
  std::vector<std::string> env = {"CALMORA_API_KEY=" + std::string(kAPIKey),
                                  "STATE_SERVICE_URL=" + service.URL(), "TZ=UTC"};

  Process Run(const std::vector<std::string>& args) const {
    return Spawn(BinaryPath(), args, &env);
  }
};

}  // namespace calmora::cli::clitest
