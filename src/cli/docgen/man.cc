#include "cli/docgen/man.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/utf8.h"

namespace calmora::cli::docgen {

namespace {

std::vector<std::string_view> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + sep.size());
  }
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Bold(std::string_view s) { return "\\fB" + RoffEscape(s) + "\\fR"; }
std::string Italic(std::string_view s) { return "\\fI" + RoffEscape(s) + "\\fR"; }

// "-h, --help" and "--api-key string": flag words in bold, the value's type
// in italics.
std::string FlagSynopsis(std::string_view synopsis) {
  std::string out;
  for (std::string_view word : Split(synopsis, " ")) {
    if (!out.empty()) out.push_back(' ');
    if (word.starts_with("-")) {
      const bool comma = word.ends_with(",");
      if (comma) word.remove_suffix(1);
      out += Bold(word);
      if (comma) out.push_back(',');
    } else {
      out += Italic(word);
    }
  }
  return out;
}

void Options(std::string& page, std::string_view heading, const std::vector<FlagDoc>& flags) {
  if (std::none_of(flags.begin(), flags.end(), [](const FlagDoc& f) { return !f.hidden; })) return;
  page += fmt::format(".SH {}\n", heading);
  for (const FlagDoc& flag : flags) {
    if (flag.hidden) continue;
    page += ".TP\n" + FlagSynopsis(flag.synopsis) + "\n" + RoffEscape(flag.usage) + "\n";
  }
}

// Longer than a filled line can hold: such a word (a key to paste, say)
// keeps its paragraph as written.
constexpr std::size_t kLongWord = 40;

bool HasLongWord(std::string_view line) {
  for (std::string_view word : Split(line, " ")) {
    if (word.size() > kLongWord) return true;
  }
  return false;
}

// Help separates blocks with an empty line; a block with indented lines
// (the examples) is laid out by hand and must not be filled.
void Description(std::string& page, std::string_view text) {
  for (std::string_view block : Split(text, "\n\n")) {
    if (block.empty()) continue;
    const std::vector<std::string_view> lines = Split(block, "\n");
    const bool laid_out = std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
      return l.starts_with(" ") || l.starts_with("\t") || HasLongWord(l);
    });
    page += laid_out ? ".PP\n.nf\n" : ".PP\n";
    for (std::string_view line : lines) page += RoffEscape(line) + "\n";
    if (laid_out) page += ".fi\n";
  }
}

}  // namespace

std::string RoffEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  bool line_start = true;
  while (!text.empty()) {
    const char c = text.front();
    if (static_cast<unsigned char>(c) >= 0x80) {
      // groff reads its input as Latin-1: anything else goes by code point.
      const DecodedRune d = DecodeRune(text);
      out += fmt::format("\\[u{:04X}]", static_cast<std::uint32_t>(d.rune));
      text.remove_prefix(d.size);
      line_start = false;
      continue;
    }
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out.push_back(c);
    }
    text.remove_prefix(1);
  }
  return out;
}

std::string ManPage(const CommandDoc& cmd, std::span<const CommandDoc> all,
                    std::string_view source) {
  const std::string path = cmd.CommandPath();
  std::string page = fmt::format(
      ".\\\" Generated from the program's command tree when it is built; do not edit.\n"
      ".TH \"{}\" \"1\" \"\" \"{}\" \"User Commands\"\n"
      // Flag names, paths and addresses read best unhyphenated and unstretched.
      ".nh\n.ad l\n"
      ".SH NAME\n{} \\- {}\n",
      Upper(cmd.PageName()), RoffEscape(source), RoffEscape(cmd.PageName()),
      RoffEscape(cmd.short_help));

  page += ".SH SYNOPSIS\n.nf\n";
  std::string_view rest = cmd.use_line;
  if (rest.starts_with(path)) rest.remove_prefix(path.size());
  page += Bold(path) + RoffEscape(rest) + "\n";
  if (cmd.has_subcommands) page += Bold(path) + " [command]\n";
  page += ".fi\n";

  page += ".SH DESCRIPTION\n";
  Description(page, cmd.long_help);

  if (!cmd.subcommands.empty()) {
    page += ".SH COMMANDS\n";
    for (const std::string& name : cmd.subcommands) {
      const auto sub = std::find_if(all.begin(), all.end(), [&](const CommandDoc& d) {
        return d.path.size() == cmd.path.size() + 1 &&
               std::equal(cmd.path.begin(), cmd.path.end(), d.path.begin()) &&
               d.path.back() == name;
      });
      page += ".TP\n" + Bold(name) + "\n";
      if (sub != all.end()) page += RoffEscape(sub->short_help) + "\n";
    }
  }

  Options(page, "OPTIONS", cmd.flags);
  Options(page, "GLOBAL OPTIONS", cmd.inherited);

  // The parent and the children: enough to move through the whole tree.
  std::vector<std::string> see;
  for (const CommandDoc& other : all) {
    const bool parent = other.path.size() + 1 == cmd.path.size() &&
                        std::equal(other.path.begin(), other.path.end(), cmd.path.begin());
    const bool child = other.path.size() == cmd.path.size() + 1 &&
                       std::equal(cmd.path.begin(), cmd.path.end(), other.path.begin());
    if (parent || child) see.push_back(Bold(other.PageName()) + "(1)");
  }
  if (!see.empty()) {
    page += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < see.size(); ++i) {
      page += see[i] + (i + 1 < see.size() ? ",\n" : "\n");
    }
  }
  return page;
}

}  // namespace calmora::cli::docgen
