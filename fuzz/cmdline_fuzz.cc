// The command line: an argument vector run through the program's command
// tree (root with its hook, version, help) plus a command that carries one
// flag of every value type, with a State Service that answers from memory.
// Every run must end in exactly one envelope or in help, never in a crash.
//
// Input: one byte choosing what the service answers, then the arguments,
// separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config/env.h"
#include "cli/pflag/cidr.h"
#include "cli/pflag/objectid.h"
#include "cli/pflag/overridehelp.h"
#include "cli/pflag/size.h"
#include "cli/pflag/subscription.h"
#include "cli/pflag/time.h"
#include "cli/responder/responder.h"
#include "cli/root/root.h"
#include "cli/statesvc/statesvc.h"
#include "cli/version/version.h"
#include "cmdline/command.h"
#include "fuzz/check.h"

namespace {

using namespace calmora;
namespace publicclient = graph::publicclient;

// Answers the connection check by the input's choice; nothing else is asked
// by the commands in this tree.
class MemoryService : public cli::statesvc::StateSVC {
 public:
  explicit MemoryService(std::uint8_t mode) : mode_(mode) {}

  Result<publicclient::Cluster> Cluster(const Context&, const util::ObjectID&) override {
    return Fail(Errorf("not here"));
  }
  Result<publicclient::Cluster> CreateCluster(
      const Context&, const graph::server::publicapi::ClusterActionCreate&) override {
    return Fail(Errorf("not here"));
  }
  Result<std::vector<publicclient::Cluster>> ListClusters(const Context&, bool) override {
    return std::vector<publicclient::Cluster>{};
  }
  Result<std::vector<publicclient::Organization>> Organizations(const Context&) override {
    switch (mode_ % 4) {
      case 0:
        return Fail(Errorf("graphql: no such key"));
      case 1:
        return std::vector<publicclient::Organization>{};
      case 2:
        return std::vector<publicclient::Organization>(1);
      default: {
        publicclient::Organization org;
        org.Projects.emplace(1);
        return std::vector<publicclient::Organization>{org};
      }
    }
  }
  Result<bool> ResumeCluster(const Context&, const util::ObjectID&) override { return true; }
  Result<bool> SuspendCluster(const Context&, const util::ObjectID&) override { return true; }
  Result<publicclient::Cluster> TerminateCluster(const Context&, const util::ObjectID&) override {
    return publicclient::Cluster{};
  }

 private:
  std::uint8_t mode_;
};

// A service command whose flags cover every value type, printed back on
// success so that the values' texts are written into the envelope too.
std::unique_ptr<cmdline::Command> ProbeCmd(cli::config::Env& env) {
  auto cmd = std::make_unique<cmdline::Command>("probe", "Probe the flags");
  cmd->args = cmdline::NoArgs;
  struct Options {
    cli::pflag::CIDR cidr;
    cli::pflag::ObjectID id;
    cli::pflag::Size size;
    cli::pflag::Subscription plan;
    cli::pflag::Time when;
    bool yes = false;
    std::string name;
  };
  auto options = std::make_shared<Options>();
  cmdline::FlagSet& flags = cmd->Flags();
  flags.Var(options->cidr, "ip-allow-list", "i", "ranges");
  flags.Var(options->id, "cluster-id", "c", "cluster");
  flags.Var(options->size, "size", "s", "size");
  flags.Var(options->plan, "plan", "p", "plan");
  flags.Var(options->when, "expires-at", "e", "time");
  flags.Bool(options->yes, "yes", "y", false, "confirm");
  flags.String(options->name, "name", "n", "", "name");
  cmd->run = [&env, options](cmdline::Command&, std::span<const std::string>) -> Status {
    std::string all;
    for (const cmdline::Value* v : std::initializer_list<const cmdline::Value*>{
             &options->cidr, &options->id, &options->size, &options->plan, &options->when}) {
      all += v->String() + "\n";
    }
    return env.Success(all);
  };
  return cmd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The hook reads these; a fuzz run must not depend on the caller's.
  static const bool cleared = [] {
    ::unsetenv("CALMORA_API_KEY");
    ::unsetenv("STATE_SERVICE_URL");
    ::setenv("TZ", "UTC", 1);
    return true;
  }();
  (void)cleared;

  const std::uint8_t mode = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> args;
  if (!input.empty()) {
    for (std::size_t start = 0;;) {
      const std::size_t nul = input.find('\0', start);
      args.emplace_back(input.substr(start, nul == std::string_view::npos ? nul : nul - start));
      if (nul == std::string_view::npos) break;
      start = nul + 1;
    }
  }

  Output out, err;
  {
    cli::config::Env env;
    env.Version = "0.0.0";
    env.CommitHash = "fuzz";
    env.Responder = cli::responder::New(out);
    auto creator = [mode](const Context&, std::string_view, std::string_view) {
      return std::unique_ptr<cli::statesvc::StateSVC>(std::make_unique<MemoryService>(mode));
    };
    std::unique_ptr<cmdline::Command> cmd = cli::root::Cmd(env, creator);
    cmd->AddCommand(cli::version::Cmd(env), ProbeCmd(env));
    cli::pflag::OverrideHelp(*cmd);
    cmd->SetOutput(out, err);
    if (Status st = cmd->Execute(args); !st) (void)env.Fail(st.error());
  }
  // An envelope is one JSON object; help is plain text and never starts so.
  const std::string printed = out.text();
  fuzz::Check(!printed.empty() || !err.text().empty(), "every run prints something");
  if (printed.starts_with("{")) {
    fuzz::Check(printed.find("\"status\"") != std::string::npos, "an envelope has a status");
  }
  return 0;
}
