/*
 * Runs a command line against a tree of commands. Execute works from the root: it adds the help
 * command and the help flags, descends to the command that the words name, and hands it the
 * remaining arguments to parse, check and run. Command lookup happens before flag parsing, so it
 * has to guess from the declared flags which words are flag values. A request for help travels as
 * the ErrHelp error until Execute turns it into printed help and success.
 */
#include "cmdline/command.h"

#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "base/quote.h"
#include "base/utf8.h"

namespace calmora::cmdline {

namespace {

constexpr std::size_t kMinNamePadding = 11;

// Runes are decoded from the front, so the scan runs forward and remembers the end of the last
// rune that is not a space. Invalid bytes count as text and are kept; a text of spaces alone gives
// an empty view.
std::string_view TrimRightSpace(std::string_view s) {
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const DecodedRune d = DecodeRune(s.substr(i));
    i += d.size;
    if (!d.valid || !IsSpace(d.rune)) end = i;
  }
  return s.substr(0, end);
}

// Whether a word that starts with "--" or "-" stands for a flag that takes
// the following word as its value, judged by the flags of `flags`. Unknown
// flags are taken to need a value.
bool LongTakesValue(std::string_view name, const FlagSet& flags) {
  const Flag* f = flags.Lookup(name);
  // A flag with a default for the bare form, as boolean flags have, can stand alone and leaves the
  // next word untouched.
  return f == nullptr || f->no_opt_def_val.empty();
}

bool ShortTakesValue(std::string_view name, const FlagSet& flags) {
  // The name must not be empty. The cast keeps bytes above 127 from turning negative where char is
  // signed.
  const Flag* f = flags.LookupShorthand(static_cast<unsigned char>(name[0]));
  return f == nullptr || f->no_opt_def_val.empty();
}

bool IsValueTakingFlagWord(std::string_view s, const FlagSet& flags) {
  // In "--key=k" the value is already part of the word, so the following word is free to name a
  // command.
  if (s.find('=') != std::string_view::npos) return false;
  if (s.starts_with("--")) return LongTakesValue(s.substr(2), flags);
  return s.size() == 2 && s[0] == '-' && ShortTakesValue(s.substr(1), flags);
}

// The first word of `args` that is neither a flag nor a flag's value, up to
// "--".
std::optional<std::string_view> FirstNonFlagWord(std::span<const std::string> args,
                                                 const FlagSet& flags) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i++];
    // Has to come before the flag test, which would look up "--" as a long flag with an empty
    // name, find nothing and treat the next word as its value.
    if (s == "--") return std::nullopt;
    if (IsValueTakingFlagWord(s, flags)) {
      // The flag's value is never a command name; a flag that would take the
      // last word leaves nothing to name a command.
      if (args.size() - i <= 1) return std::nullopt;
      ++i;
      continue;
    }
    // An empty word and a lone "-" are passed over as well, so neither can select a command. The
    // returned view points into `args` and lives no longer than they do.
    if (!s.empty() && s[0] != '-') return s;
  }
  return std::nullopt;
}

// `args` without the first occurrence of the command word `x` that is not a
// flag's value.
std::vector<std::string> ArgsMinusWord(std::span<const std::string> args, std::string_view x,
                                       const FlagSet& flags) {
  // Skips values by the same test as FirstNonFlagWord, so both settle on the same word. With
  // {"-o", "show", "show"} and "-o" unknown at the root, the first "show" counts as a value and
  // the second is removed, leaving {"-o", "show"}.
  for (std::size_t pos = 0; pos < args.size(); ++pos) {
    const std::string& s = args[pos];
    if (s == "--") break;
    if (IsValueTakingFlagWord(s, flags)) {
      ++pos;
      continue;
    }
    if (!s.starts_with("-") && s == x) {
      std::vector<std::string> out;
      out.reserve(args.size() - 1);
      out.insert(out.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(pos));
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(pos) + 1, args.end());
      return out;
    }
  }
  return {args.begin(), args.end()};
}

// Without a rule of its own, a root with subcommands refuses words that name
// none of them.
Status LegacyArgs(const Command& cmd, std::span<const std::string> args) {
  if (!cmd.HasSubCommands() || cmd.Parent() != nullptr) return Ok();
  // The flag set is a temporary, but the word found is a view into `args`, so it stays valid for
  // the message below.
  const std::optional<std::string_view> word = FirstNonFlagWord(args, cmd.MergedFlags());
  if (!word) return Ok();
  return Fail(fmt::format("unknown command {} for {}", Quote(*word), Quote(cmd.CommandPath())));
}

// The words of a help request, each between back-quotes where it can be:
// [`a` `b`].
std::string FormatTopic(std::span<const std::string> words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += QuoteBackquoted(words[i]);
  }
  out.push_back(']');
  return out;
}

}  // namespace

// The help flag is local and does not pass down to children, so the whole tree has to be visited.
void Command::InitHelpFlags(Command& cmd) {
  cmd.InitDefaultHelpFlag();
  for (const auto& sub : cmd.commands_) InitHelpFlags(*sub);
}

Status NoArgs(const Command& cmd, std::span<const std::string> args) {
  if (args.empty()) return Ok();
  return Fail(fmt::format("unknown command {} for {}", Quote(args[0]), Quote(cmd.CommandPath())));
}

Command::Command(std::string use, std::string short_help, std::string long_help)
    : use(std::move(use)), short_help(std::move(short_help)), long_help(std::move(long_help)) {}

// `cmd` must not be null. The name is measured here, before ownership moves; changing `use` later
// does not adjust the column width. Hidden commands count towards it too.
void Command::AddCommand(std::unique_ptr<Command> cmd) {
  cmd->parent_ = this;
  commands_max_name_len_ = std::max(commands_max_name_len_, cmd->Name().size());
  commands_.push_back(std::move(cmd));
}

std::string Command::Name() const {
  const std::size_t blank = use.find(' ');
  return blank == std::string::npos ? use : use.substr(0, blank);
}

std::string Command::CommandPath() const {
  if (parent_ == nullptr) return Name();
  return parent_->CommandPath() + " " + Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ == nullptr ? use : parent_->CommandPath() + " " + use;
  if (MergedFlags().HasAvailableFlags() && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

std::vector<Command*> Command::Commands() const {
  std::vector<Command*> out;
  out.reserve(commands_.size());
  for (const auto& c : commands_) out.push_back(c.get());
  // Sorting raw pointers leaves ownership with the tree. Equal names keep the order in which they
  // were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
  return out;
}

bool Command::IsAvailableCommand() const {
  if (hidden) return false;
  // The built-in help command does not count as available; otherwise a tree with nothing else to
  // offer would still print a command list. UsageText lets it into the list by name.
  if (parent_ != nullptr && parent_->help_command_ == this) return false;
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(commands_.begin(), commands_.end(),
                     [](const auto& c) { return c->IsAvailableCommand(); });
}

FlagSet Command::MergedFlags() const {
  FlagSet merged;
  // Own flags go in first, then persistent ones from this command outwards to the root. The
  // precedence of the nearest declaration rests on this order.
  for (const auto& [name, flag] : local_flags_.flags()) merged.AddFlag(flag);
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    for (const auto& [name, flag] : c->persistent_flags_.flags()) merged.AddFlag(flag);
  }
  return merged;
}

FlagSet Command::LocalFlags() const {
  FlagSet local;
  for (const auto& [name, flag] : local_flags_.flags()) local.AddFlag(flag);
  for (const auto& [name, flag] : persistent_flags_.flags()) local.AddFlag(flag);
  return local;
}

FlagSet Command::InheritedFlags() const {
  const FlagSet local = LocalFlags();
  FlagSet inherited;
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (const auto& [name, flag] : c->persistent_flags_.flags()) {
      // A name this command declares itself hides the inherited flag, which would otherwise show
      // up under both headings of the usage text.
      if (local.Lookup(name) == nullptr) inherited.AddFlag(flag);
    }
  }
  return inherited;
}

std::string Command::HelpText() {
  // Makes the help flag appear in the text even when the command was not reached through Execute.
  InitDefaultHelpFlag();
  std::string text;
  const std::string& desc = long_help.empty() ? short_help : long_help;
  if (!desc.empty()) {
    text += TrimRightSpace(desc);
    text += "\n\n";
  }
  if (Runnable() || HasSubCommands()) text += UsageText();
  return text;
}

std::string Command::UsageText() const {
  std::string out = "Usage:";
  if (Runnable()) out += "\n  " + UseLine();
  const bool has_subcommands = HasAvailableSubCommands();
  if (has_subcommands) out += "\n  " + CommandPath() + " [command]";
  if (has_subcommands) {
    out += "\n\nAvailable Commands:";
    // Names are padded to the longest one, but to no less than 11 bytes: "show" gets 7 blanks and
    // then the separating one.
    const std::size_t padding = std::max(kMinNamePadding, commands_max_name_len_);
    for (const Command* c : Commands()) {
      if (!c->IsAvailableCommand() && c->Name() != "help") continue;
      const std::string name = c->Name();
      out += "\n  " + name;
      if (name.size() < padding) out.append(padding - name.size(), ' ');
      out += " " + c->short_help;
    }
  }
  const FlagSet local = LocalFlags();
  if (local.HasAvailableFlags()) {
    out += "\n\nFlags:\n";
    // Trailing white space is cut because each section brings its own blank line and the final
    // newline is added once at the end.
    out += TrimRightSpace(local.FlagUsages());
  }
  const FlagSet inherited = InheritedFlags();
  if (inherited.HasAvailableFlags()) {
    out += "\n\nGlobal Flags:\n";
    out += TrimRightSpace(inherited.FlagUsages());
  }
  if (has_subcommands) {
    out +=
        "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  }
  out += "\n";
  return out;
}

// Only the addresses are kept, so both outputs must outlive their use by the tree.
void Command::SetOutput(Output& out, Output& err) {
  out_ = &out;
  err_ = &err;
}

Output& Command::Out() {
  static Output standard = Output::Descriptor(STDOUT_FILENO);
  // The destination is read from the root, so one set on a subcommand has no effect while it sits
  // in the tree.
  Command& root = Root();
  return root.out_ != nullptr ? *root.out_ : standard;
}

Output& Command::Err() {
  static Output standard = Output::Descriptor(STDERR_FILENO);
  Command& root = Root();
  return root.err_ != nullptr ? *root.err_ : standard;
}

Command* Command::FindNext(std::string_view name) const {
  for (const auto& c : commands_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

Command::Found Command::Find(std::span<const std::string> args) {
  Command* c = this;
  std::vector<std::string> rest(args.begin(), args.end());
  for (;;) {
    // Recomputed at each level, because the flags of the command just reached decide which of the
    // remaining words are values.
    const FlagSet flags = c->MergedFlags();
    const std::optional<std::string_view> word = FirstNonFlagWord(rest, flags);
    if (!word) break;
    Command* next = c->FindNext(*word);
    if (next == nullptr) break;
    // `word` points into `rest` and must not be used after this assignment.
    rest = ArgsMinusWord(rest, next->Name(), flags);
    c = next;
  }
  return {c, std::move(rest)};
}

std::optional<std::string_view> Command::CommandWord(std::span<const std::string> args) const {
  return FirstNonFlagWord(args, MergedFlags());
}

void Command::InitDefaultHelpFlag() {
  // Makes repeated calls harmless and respects a help flag that the program declared itself, be it
  // local or inherited.
  if (MergedFlags().Lookup("help") != nullptr) return;
  // If another flag already uses "h", the help flag gets only its long form.
  const bool h_free = MergedFlags().LookupShorthand('h') == nullptr;
  const std::string name = Name();
  DeclareHelpFlag(h_free ? "h" : "", name.empty() ? "help for this command" : "help for " + name);
}

Flag& Command::DeclareHelpFlag(std::string_view shorthand, std::string_view usage) {
  return local_flags_.Bool(help_, "help", shorthand, false, usage);
}

void Command::InitDefaultHelpCmd() {
  // A second Execute finds the command from the first one and adds nothing.
  if (!HasSubCommands() || FindNext("help") != nullptr) return;
  auto help = std::make_unique<Command>(
      "help [command]", "Help about any command",
      "Help provides help for any command in the application.\nSimply type " + Name() +
          " help [path to command] for full details.");
  help->works_offline = true;
  help->run = [](Command& self, std::span<const std::string> words) -> Status {
    Command& root = self.Root();
    Found found = root.Find(words);
    // LegacyArgs refuses leftover words only at the root. "help nosuch" therefore ends here, while
    // "help show extra" prints the help of "show". Both count as success.
    if (!LegacyArgs(*found.cmd, found.args)) {
      root.Err() << "Unknown help topic " << FormatTopic(words) << "\n" << root.UsageText();
      return Ok();
    }
    self.Out() << found.cmd->HelpText();
    return Ok();
  };
  // The address is taken before the move, which empties `help`.
  help_command_ = help.get();
  AddCommand(std::move(help));
}

Status Command::ExecuteSelected(std::span<const std::string> args) {
  InitDefaultHelpFlag();
  FlagSet flags = MergedFlags();
  // Parsing comes before the help check, so a bad flag is reported even when --help is also given.
  if (Status st = flags.Parse(args); !st) return st;

  // Cannot be null, since a help flag was ensured above. The program may have declared it with
  // another type, hence the check that follows.
  const Flag* help = flags.Lookup("help");
  if (!help->IsBool()) return Fail("\"help\" flag declared as non-bool");
  if (help->value->String() == "true") return std::unexpected(ErrHelp());
  if (!Runnable()) return std::unexpected(ErrHelp());

  const std::vector<std::string>& positional = flags.Args();
  if (this->args) {
    if (Status st = this->args(*this, positional); !st) return st;
  }
  // Only the nearest hook runs, and it receives the selected command, not the ancestor that owns
  // it. A subcommand's hook thus replaces the root's.
  for (Command* c = this; c != nullptr; c = c->parent_) {
    if (c->persistent_pre_run) {
      if (Status st = c->persistent_pre_run(*this, positional); !st) return st;
      break;
    }
  }
  if (pre_run) {
    if (Status st = pre_run(*this, positional); !st) return st;
  }
  return run(*this, positional);
}

Status Command::Execute(std::span<const std::string> args) {
  if (parent_ != nullptr) return Root().Execute(args);
  // Must precede InitHelpFlags, so that the help command gets a help flag too.
  InitDefaultHelpCmd();
  // Declared before the command is looked up, so that "-h" in front of a
  // command name is known to take no value.
  InitHelpFlags(*this);

  Found found = Find(args);
  Command* cmd = found.cmd;
  // A command with its own rule is checked later, after its flags are parsed. Without one, an
  // unknown word at the root is refused here, before any flag is parsed, and with a short hint in
  // place of the usage text.
  if (!cmd->args) {
    if (Status st = LegacyArgs(*cmd, found.args); !st) {
      if (!cmd->silence_errors && !silence_errors) {
        Err() << "Error: " << st.error().Text() << "\n"
              << "Run '" << cmd->CommandPath() << " --help' for usage.\n";
      }
      return st;
    }
  }

  Status st = cmd->ExecuteSelected(found.args);
  if (st) return st;
  if (st.error().Is(ErrHelp())) {
    Out() << cmd->HelpText();
    return Ok();
  }
  if (!cmd->silence_errors && !silence_errors) Err() << "Error: " << st.error().Text() << "\n";
  // Silencing works from either the command or the root, and separately for the message and the
  // usage text.
  if (!cmd->silence_usage && !silence_usage) Err() << cmd->UsageText() << "\n";
  return st;
}

}  // namespace calmora::cmdline
