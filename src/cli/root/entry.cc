#include "cli/root/entry.h"

#include <calmora/build_info.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>

#include "cli/cell/listregions.h"
#include "cli/cluster/commands.h"
#include "cli/config/env.h"
#include "cli/pflag/overridehelp.h"
#include "cli/responder/responder.h"
#include "cli/root/root.h"
#include "cli/statesvc/statesvc.h"
#include "cli/version/version.h"

namespace calmora::cli::root {

namespace {

// The root's subcommands, by the names their own `use` gives them.
struct Subcommand {
  std::string_view name;
  std::unique_ptr<cmdline::Command> (*make)(config::Env& env);
};
constexpr Subcommand kSubcommands[] = {
    {"version", version::Cmd},
    {"create-cluster", cluster::CmdCreate},
    {"list-clusters", cluster::CmdList},
    {"suspend-cluster", cluster::CmdSuspend},
    {"resume-cluster", cluster::CmdResume},
    {"terminate-cluster", cluster::CmdTerminate},
    {"list-regions", cell::CmdList},
};

std::unique_ptr<cmdline::Command> NewRoot(config::Env& env) {
  std::unique_ptr<cmdline::Command> cmd = Cmd(env, statesvc::New);
  pflag::OverrideHelp(*cmd);
  return cmd;
}

void Add(cmdline::Command& root, config::Env& env, const Subcommand& sub) {
  std::unique_ptr<cmdline::Command> cmd = sub.make(env);
  pflag::OverrideHelp(*cmd);
  root.AddCommand(std::move(cmd));
}

}  // namespace

std::unique_ptr<cmdline::Command> NewTree(config::Env& env) {
  std::unique_ptr<cmdline::Command> cmd = NewRoot(env);
  for (const Subcommand& sub : kSubcommands) Add(*cmd, env, sub);
  return cmd;
}

namespace {

void RunLine(std::span<const std::string> args, Output& out, Output& err) {
  config::Env env;
  env.Version = std::string(kVersion);
  env.CommitHash = calmora::build::kCommitHash;
  env.Responder = responder::New(out);

  // A command line that names a subcommand runs it on a tree that holds it
  // alone: the parser looks at no other command on its way there (the
  // root's help and the help command, which list them all, get the whole
  // tree). Making the others was most of the start-up of such a run.
  std::unique_ptr<cmdline::Command> cmd = NewRoot(env);
  const std::optional<std::string_view> word = cmd->CommandWord(args);
  const auto named = std::ranges::find(kSubcommands, word, &Subcommand::name);
  if (named != std::end(kSubcommands)) {
    Add(*cmd, env, *named);
  } else {
    for (const Subcommand& sub : kSubcommands) Add(*cmd, env, sub);
  }
  cmd->SetOutput(out, err);

  if (Status st = cmd->Execute(args); !st) {
    // The envelope is the only report; if printing it fails there is
    // nowhere left to say so.
    (void)env.Fail(st.error());
  }
}

}  // namespace

void Run(std::span<const std::string> args, Output& out, Output& err) {
  // What throws this far is an allocation that failed in the command
  // layer (building the tree, a command's own work, the envelope), the
  // library calls having turned theirs into errors. By now everything the
  // run held is freed. An envelope or a help text goes out only once all
  // it needs is held, so whatever was written is whole and stands: a
  // second document after it would spoil what a script reads. Otherwise
  // the run ends in the error envelope, as a failed call would.
  try {
    RunLine(args, out, err);
  } catch (const std::exception& e) {
    if (!out.written()) responder::PrintLast(out, ErrorFrom(e));
  }
}

}  // namespace calmora::cli::root
