#include "cli/root/entry.h"

#include <calmora/build_info.h>

#include <ostream>

#include "cli/config/env.h"
#include "cli/pflag/overridehelp.h"
#include "cli/responder/responder.h"
#include "cli/root/root.h"
#include "cli/version/version.h"

namespace calmora::cli::root {

void Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  config::Env env;
  env.Version = std::string(kVersion);
  env.CommitHash = calmora::build::kCommitHash;
  env.Responder = responder::New(out);

  // No command in the tree connects yet, so the hook has no client to make.
  std::unique_ptr<cmdline::Command> cmd = Cmd(env, nullptr);
  cmd->AddCommand(version::Cmd(env));
  pflag::OverrideHelp(*cmd);
  cmd->SetOutput(out, err);

  if (Status st = cmd->Execute(args); !st) {
    // The envelope is the only report; if printing it fails there is
    // nowhere left to say so.
    (void)env.Fail(st.error());
  }
}

}  // namespace calmora::cli::root
