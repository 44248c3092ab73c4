// A tree of commands with flags: selects the command named by the leading
// words of a command line, parses its flags, checks its positional
// arguments, runs its hooks and action, and generates its help text. Knows
// nothing about any particular program.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "cmdline/flag.h"

namespace calmora::cmdline {

class Command;

// A hook or run action: receives the command being run and its positional
// arguments. Returning ErrHelp() prints that command's help instead.
using Action = std::function<Status(Command& cmd, std::span<const std::string> args)>;

// A positional-argument rule.
using ArgsRule = std::function<Status(const Command& cmd, std::span<const std::string> args)>;

// Admits no positional arguments: "unknown command %q for %q" with the first
// one and the command path.
Status NoArgs(const Command& cmd, std::span<const std::string> args);

class Command {
 public:
  // `use` is the command's name, optionally followed by a hint of its
  // arguments ("help [command]").
  explicit Command(std::string use, std::string short_help = "", std::string long_help = "");
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Settings, read when the command line is executed.
  std::string use;
  std::string short_help;  // one line, shown in command lists
  std::string long_help;   // shown in the command's own help
  bool hidden = false;     // left out of command lists
  // The command only prints what the program knows without asking anyone
  // (help, say): hooks that prepare a connection leave it alone. The
  // built-in help command has it set.
  bool works_offline = false;
  // Null admits any positional arguments, except that a root with
  // subcommands refuses a word that names none of them.
  ArgsRule args;
  // The nearest one on the way from the selected command to the root runs,
  // before the selected command's own pre_run.
  Action persistent_pre_run;
  Action pre_run;
  Action run;  // null: the command only groups subcommands and prints its help
  // When set (on the command or the root), a failed run prints neither
  // "Error: ..." nor the usage text; the error is still returned.
  bool silence_errors = false;
  bool silence_usage = false;

  // Flags of this command alone, and flags it passes on to its descendants.
  FlagSet& Flags() { return local_flags_; }
  FlagSet& PersistentFlags() { return persistent_flags_; }
  // Declares this command's own boolean --help flag (shorthand `shorthand`,
  // which may be empty), in place of the default one the parser would add.
  Flag& DeclareHelpFlag(std::string_view shorthand, std::string_view usage);

  // Adds subcommands; the tree owns them.
  void AddCommand(std::unique_ptr<Command> cmd);
  template <typename... More>
  void AddCommand(std::unique_ptr<Command> first, std::unique_ptr<More>... more) {
    AddCommand(std::move(first));
    (AddCommand(std::move(more)), ...);
  }

  std::string Name() const;
  std::string CommandPath() const;
  std::string UseLine() const;
  Command* Parent() const { return parent_; }
  Command& Root();
  // Subcommands in ascending order of name.
  std::vector<Command*> Commands() const;

  bool Runnable() const { return static_cast<bool>(run); }
  bool HasSubCommands() const { return !commands_.empty(); }
  bool IsAvailableCommand() const;
  bool HasAvailableSubCommands() const;

  // Every flag that applies to this command: its own, its persistent ones
  // and those its ancestors pass down (the nearest ancestor wins a name).
  FlagSet MergedFlags() const;
  // Its own flags, persistent ones included, and the inherited remainder.
  FlagSet LocalFlags() const;
  FlagSet InheritedFlags() const;

  // The long (or short) description followed by the usage text.
  std::string HelpText();
  std::string UsageText() const;

  // Where help goes, and where usage and error notes go; set on the root.
  // By default the process's standard output and standard error.
  void SetOutput(Output& out, Output& err);

  // Runs a command line (without the program name) on the tree this command
  // is the root of, and returns the error that ended it, if any. Help
  // requests print help and succeed.
  Status Execute(std::span<const std::string> args);

  // The command named by the leading words of `args` and what is left of
  // the arguments once those words are taken out.
  struct Found {
    Command* cmd;
    std::vector<std::string> args;
  };
  Found Find(std::span<const std::string> args);
  // The word of `args` that Find reads as the name of one of this command's
  // subcommands: the first that is neither a flag of this command nor a
  // flag's value.
  std::optional<std::string_view> CommandWord(std::span<const std::string> args) const;

 private:
  void InitDefaultHelpCmd();
  void InitDefaultHelpFlag();
  static void InitHelpFlags(Command& cmd);
  Status ExecuteSelected(std::span<const std::string> args);
  Command* FindNext(std::string_view name) const;
  Output& Out();
  Output& Err();

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> commands_;
  std::size_t commands_max_name_len_ = 0;
  Command* help_command_ = nullptr;
  FlagSet local_flags_;
  FlagSet persistent_flags_;
  bool help_ = false;  // bound to the help flag when this command declares it
  Output* out_ = nullptr;
  Output* err_ = nullptr;
};

}  // namespace calmora::cmdline
