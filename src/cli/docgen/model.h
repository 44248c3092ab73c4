// What the documentation generator knows of a command tree: one record per
// command (its path, use line, descriptions, flags and subcommands), read
// from the same cmdline::Command objects the program runs, with the flag
// texts taken from the help's own flag listing. Man pages and shell
// completions are written from these records alone.
#pragma once

#include <string>
#include <vector>

#include "cmdline/command.h"

namespace calmora::cli::docgen {

struct FlagDoc {
  std::string name;       // without the dashes
  std::string shorthand;  // one character, or empty
  std::string synopsis;   // as help lists it: "-h, --help", "--api-key string"
  std::string usage;      // the usage text with help's "(default ...)" note
  bool takes_value = false;
  bool hidden = false;  // parsed but never shown: help, man pages and completion offers skip it
};

struct CommandDoc {
  std::vector<std::string> path;  // {"calmora", "list-clusters"}
  std::string use_line;           // "calmora list-clusters [flags]"
  std::string short_help;
  std::string long_help;                 // as help prints it above the usage
  std::vector<FlagDoc> flags;            // the command's own, persistent ones included
  std::vector<FlagDoc> inherited;        // passed down by its ancestors
  std::vector<std::string> subcommands;  // the names help lists, ascending
  bool has_subcommands = false;
  // The parser's built-in help command: its words are command names.
  bool takes_command_words = false;

  std::string CommandPath() const;  // "calmora list-clusters"
  std::string PageName() const;     // "calmora-list-clusters"
};

// Every command help lists, the root first, then depth first in ascending
// order of name. Call it on a tree that has been executed once (for
// instance with --help), so that the parser's own help command and help
// flags are in place as users meet them.
std::vector<CommandDoc> Collect(const cmdline::Command& root);

}  // namespace calmora::cli::docgen
