/*
 * Builds the version command, whose handler passes the version and commit hash held by env to
 * env.Success as a Record. Both are read when the command runs, not when it is built.
 */
#include "cli/version/version.h"

#include "cli/util/description.h"

namespace calmora::cli::version {

std::unique_ptr<cmdline::Command> Cmd(config::Env& env) {
  auto cmd = std::make_unique<cmdline::Command>(
      "version", "Display the CLI version",
      util::Description()
          .Title("The `calmora version` command outputs both a `version` and a `commitHash` "
                 "where `version` is the version of the CLI in Semantic Versioning (SemVer) "
                 "format, and `commitHash` is the hash that corresponds to the `version` of "
                 "the CLI.")
          .Example("calmora version")
          .String());
  cmd->args = cmdline::NoArgs;
  cmd->silence_errors = cmd->silence_usage = true;
  cmd->works_offline = true;
  // The handler keeps a reference to env, so env must outlive the returned command.
  cmd->run = [&env](cmdline::Command&, std::span<const std::string>) {
    return env.Success(Record{env.Version, env.CommitHash});
  };
  return cmd;
}

}  // namespace calmora::cli::version
