/*
 * Visits a command tree, parent before children, and gives each command a help flag whose usage
 * quotes its own name.
 */
#include "cli/pflag/overridehelp.h"

#include <fmt/core.h>

#include "base/quote.h"

namespace calmora::cli::pflag {

void walk(cmdline::Command& cmd, const std::function<void(cmdline::Command&)>& action) {
  action(cmd);
  // Siblings are visited in the order Commands() gives; a command without subcommands ends the
  // recursion.
  for (cmdline::Command* sub : cmd.Commands()) walk(*sub, action);
}

void OverrideHelp(cmdline::Command& root) {
  walk(root, [](cmdline::Command& cmd) {
    cmd.DeclareHelpFlag("h", fmt::format("Help information for the {} command", Quote(cmd.Name())));
  });
}

}  // namespace calmora::cli::pflag
