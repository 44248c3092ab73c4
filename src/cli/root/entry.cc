#include "cli/root/entry.h"

#include <calmora/build_info.h>

#include "cli/cell/listcells.h"
#include "cli/cluster/commands.h"
#include "cli/config/env.h"
#include "cli/pflag/overridehelp.h"
#include "cli/responder/responder.h"
#include "cli/root/root.h"
#include "cli/statesvc/statesvc.h"
#include "cli/version/version.h"

namespace calmora::cli::root {

std::unique_ptr<cmdline::Command> NewTree(config::Env& env) {
  std::unique_ptr<cmdline::Command> cmd = Cmd(env, statesvc::New);
  cmd->AddCommand(version::Cmd(env), cluster::CmdCreate(env), cluster::CmdList(env),
                  cluster::CmdSuspend(env), cluster::CmdResume(env), cluster::CmdTerminate(env),
                  cell::CmdList(env));
  pflag::OverrideHelp(*cmd);
  return cmd;
}

void Run(std::span<const std::string> args, Output& out, Output& err) {
  config::Env env;
  env.Version = std::string(kVersion);
  env.CommitHash = calmora::build::kCommitHash;
  env.Responder = responder::New(out);

  std::unique_ptr<cmdline::Command> cmd = NewTree(env);
  cmd->SetOutput(out, err);

  if (Status st = cmd->Execute(args); !st) {
    // The envelope is the only report; if printing it fails there is
    // nowhere left to say so.
    (void)env.Fail(st.error());
  }
}

}  // namespace calmora::cli::root
