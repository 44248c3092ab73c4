// The program entry: builds the environment and the command tree, runs one
// command line and turns any error that ends it into a "fail" envelope.
#pragma once

#include <memory>
#include <span>
#include <string>

// Declared only: the program's main() includes this header and needs
// neither.
namespace calmora {
class Output;
}  // namespace calmora
namespace calmora::cmdline {
class Command;
}  // namespace calmora::cmdline
namespace calmora::cli::config {
struct Env;
}  // namespace calmora::cli::config

namespace calmora::cli::root {

// The client's version.
inline constexpr std::string_view kVersion = "0.0.1";

// The program's whole command tree over `env`: the root with its
// subcommands, each with its help flag. Run executes it; the documentation
// generator walks it, so man pages and completions follow the help.
std::unique_ptr<cmdline::Command> NewTree(config::Env& env);

// Runs `args` (the command line without the program name). Envelopes and
// help go to `out`; only a help request for an unknown topic writes to
// `err`. An exception that ends the run (an allocation that failed) prints
// the "error" envelope of ErrorFrom, unless something went out before.
// Never ends the process: the exit status is the caller's, always 0.
void Run(std::span<const std::string> args, Output& out, Output& err);

}  // namespace calmora::cli::root
