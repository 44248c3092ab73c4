#include "cli/docgen/model.h"

#include <memory>
#include <string_view>

namespace calmora::cli::docgen {

namespace {

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) {
    s.remove_suffix(1);
  }
  return s;
}

// The flag's line of the help listing, split where help aligns the usage
// column, so a man page says of a flag exactly what help says.
FlagDoc Describe(const std::shared_ptr<cmdline::Flag>& flag) {
  FlagDoc doc;
  doc.name = flag->name;
  doc.shorthand = flag->shorthand;
  doc.takes_value = flag->no_opt_def_val.empty();
  doc.hidden = flag->hidden;
  // Help has no line for a hidden flag; completion still needs to know
  // whether it takes a value, man pages leave it out.
  if (flag->hidden) {
    doc.synopsis = "--" + flag->name;
    doc.usage = flag->usage;
    return doc;
  }
  cmdline::FlagSet one;
  one.AddFlag(flag);
  const std::string listing = one.FlagUsages();
  std::string_view line = TrimRight(listing);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // Exactly one line: the prefix, at least three blanks, the usage.
  const std::size_t gap = line.find("   ");
  doc.synopsis = std::string(line.substr(0, gap));
  if (gap != std::string_view::npos) {
    std::string_view usage = line.substr(gap);
    while (!usage.empty() && usage.front() == ' ') usage.remove_prefix(1);
    doc.usage = std::string(usage);
  }
  return doc;
}

std::vector<FlagDoc> DescribeAll(const cmdline::FlagSet& set) {
  std::vector<FlagDoc> out;
  for (const auto& [name, flag] : set.flags()) out.push_back(Describe(flag));
  return out;
}

// Whether help lists the command among its parent's commands.
bool Listed(const cmdline::Command& cmd) {
  return cmd.IsAvailableCommand() || cmd.Name() == "help";
}

void Walk(const cmdline::Command& cmd, std::vector<std::string> path,
          std::vector<CommandDoc>& out) {
  path.push_back(cmd.Name());
  CommandDoc doc;
  doc.path = path;
  doc.use_line = cmd.UseLine();
  doc.short_help = cmd.short_help;
  doc.long_help = std::string(TrimRight(cmd.long_help.empty() ? cmd.short_help : cmd.long_help));
  doc.flags = DescribeAll(cmd.LocalFlags());
  doc.inherited = DescribeAll(cmd.InheritedFlags());
  doc.has_subcommands = cmd.HasAvailableSubCommands();
  doc.takes_command_words =
      cmd.Parent() != nullptr && cmd.Name() == "help" && !cmd.IsAvailableCommand();
  std::vector<const cmdline::Command*> listed;
  if (doc.has_subcommands) {
    for (const cmdline::Command* sub : cmd.Commands()) {
      if (!Listed(*sub)) continue;
      doc.subcommands.push_back(sub->Name());
      listed.push_back(sub);
    }
  }
  out.push_back(std::move(doc));
  for (const cmdline::Command* sub : listed) Walk(*sub, path, out);
}

}  // namespace

std::string CommandDoc::CommandPath() const {
  std::string s;
  for (const std::string& word : path) {
    if (!s.empty()) s.push_back(' ');
    s += word;
  }
  return s;
}

std::string CommandDoc::PageName() const {
  std::string s = CommandPath();
  for (char& c : s) {
    if (c == ' ') c = '-';
  }
  return s;
}

std::vector<CommandDoc> Collect(const cmdline::Command& root) {
  std::vector<CommandDoc> out;
  Walk(root, {}, out);
  return out;
}

}  // namespace calmora::cli::docgen
