// Shell completion scripts for bash, zsh and fish, written from the records
// of model.h. All three find the command being typed the same way (the
// words that name subcommands, stepping over the values of flags that take
// one) and then offer that command's subcommands, or its flags when the
// word begun starts with "-". Hidden flags are never offered, but their
// values are still stepped over.
#pragma once

#include <span>
#include <string>

#include "cli/docgen/model.h"

namespace calmora::cli::docgen {

// Defines _<program> and registers it with `complete -F`; needs nothing of
// the bash-completion package.
std::string BashCompletion(std::span<const CommandDoc> all);

// The body of the autoloaded function _<program>, with its #compdef line.
std::string ZshCompletion(std::span<const CommandDoc> all);

// `complete -c` lines with the helper functions they call.
std::string FishCompletion(std::span<const CommandDoc> all);

}  // namespace calmora::cli::docgen
