// Replaces the parser's default help flag on every command of a tree with
// one whose usage names the command.
#pragma once

#include <functional>

#include "cmdline/command.h"

namespace calmora::cli::pflag {

// Defines on each command of the tree a local boolean flag -h, --help with
// the usage `Help information for the "<name>" command`. The parser's own
// `help` command, added later at execution, keeps the default flag.
void OverrideHelp(cmdline::Command& root);

// Applies `action` to `cmd`, then walks each subcommand in ascending order
// of name (pre-order, depth first).
void walk(cmdline::Command& cmd, const std::function<void(cmdline::Command&)>& action);

}  // namespace calmora::cli::pflag
