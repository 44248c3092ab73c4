#include "cli/docgen/man.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdint>

#include "base/ascii.h"
#include "base/utf8.h"
#include "cli/docgen/manual.h"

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
  for (char& c : out) c = UpperASCII(c);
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

// A line of help or of the pages' own texts in man fonts: `text between
// backticks` in bold, and with `placeholders` <word> in italics (outside
// backticks). A backtick or bracket without its pair is kept.
std::string Inline(std::string_view line, bool placeholders) {
  std::string out;
  while (!line.empty()) {
    const std::size_t open = line.find_first_of(placeholders ? "`<" : "`");
    if (open == std::string_view::npos) break;
    const char close_char = line[open] == '`' ? '`' : '>';
    const std::size_t close = line.find(close_char, open + 1);
    const bool word =
        close != std::string_view::npos && close > open + 1 &&
        (close_char == '`' ||
         line.substr(open + 1, close - open - 1).find_first_of(" <") == std::string_view::npos);
    if (!word) {
      out += Escape(line.substr(0, open + 1), out.empty());
      line.remove_prefix(open + 1);
      continue;
    }
    out += Escape(line.substr(0, open), out.empty());
    const std::string_view inner = line.substr(open + 1, close - open - 1);
    if (close_char == '`') {
      out += Bold(inner);
    } else {
      out += Italic(inner);
    }
    line.remove_prefix(close + 1);
  }
  return out + Escape(line, out.empty());
}

// An example block: indented and laid out as written.
void Example(std::string& page, std::string_view block) {
  page += ".PP\n.RS 4\n.nf\n";
  for (std::string_view line : Split(block, "\n")) {
    if (line.starts_with("  ")) line.remove_prefix(2);
    page += RoffEscape(line) + "\n";
  }
  page += ".fi\n.RE\n";
}

// Whether a block of help starts its examples ("Example:", "Examples:").
bool ExamplesHeading(std::string_view block) {
  return block.starts_with("Example:") || block.starts_with("Examples:");
}

// Help separates blocks with an empty line; a block with indented lines
// (the examples) is laid out by hand and must not be filled. Returns the
// blocks of the examples that end the help, for the page's EXAMPLES.
std::vector<std::string_view> Description(std::string& page, std::string_view text) {
  std::vector<std::string_view> examples;
  bool in_examples = false;
  for (std::string_view block : Split(text, "\n\n")) {
    if (block.empty()) continue;
    if (!in_examples && ExamplesHeading(block)) {
      in_examples = true;
      // "Example:" and its example may share a block.
      const std::size_t nl = block.find('\n');
      if (nl == std::string_view::npos) continue;
      block.remove_prefix(nl + 1);
    }
    if (in_examples) {
      examples.push_back(block);
      continue;
    }
    const std::vector<std::string_view> lines = Split(block, "\n");
    const bool laid_out = std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
      return l.starts_with(" ") || l.starts_with("\t") || HasLongWord(l);
    });
    page += laid_out ? ".PP\n.nf\n" : ".PP\n";
    for (std::string_view line : lines) {
      page += (laid_out ? RoffEscape(line) : Inline(line, false)) + "\n";
    }
    if (laid_out) page += ".fi\n";
  }
  return examples;
}

}  // namespace

std::string RoffEscape(std::string_view text) { return Escape(text, true); }

std::string Escape(std::string_view text, bool line_start) {
  std::string out;
  out.reserve(text.size() + 8);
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

std::string Markup(std::string_view text) {
  std::string out;
  for (std::string_view block : Split(text, "\n\n")) {
    if (block.empty()) continue;
    const std::vector<std::string_view> lines = Split(block, "\n");
    if (std::all_of(lines.begin(), lines.end(),
                    [](std::string_view l) { return l.starts_with("  "); })) {
      Example(out, block);
      continue;
    }
    // Tagged paragraphs follow one another; one without text of its own
    // shares the next one's.
    std::size_t i = 0;
    if (lines[0].starts_with("* ")) {
      out += ".TP\n" + Inline(lines[0].substr(2), true) + "\n";
      for (i = 1; i < lines.size() && lines[i].starts_with("* "); ++i) {
        out += ".TQ\n" + Inline(lines[i].substr(2), true) + "\n";
      }
    } else {
      out += ".PP\n";
    }
    for (; i < lines.size(); ++i) out += Inline(lines[i], true) + "\n";
  }
  return out;
}

std::string ManPage(const CommandDoc& cmd, std::span<const CommandDoc> all, std::string_view source,
                    const Facts& facts) {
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
  const std::vector<std::string_view> examples = Description(page, cmd.long_help);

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

  // The pages' own sections; help's examples open EXAMPLES.
  std::vector<Section> sections = ManualSections(cmd, facts);
  if (!examples.empty()) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [](const Section& s) { return s.heading == "EXAMPLES"; });
    if (it == sections.end()) it = sections.insert(sections.end(), Section{"EXAMPLES", ""});
    std::string text;
    for (std::string_view block : examples) {
      std::string example;
      for (std::string_view line : Split(block, "\n")) {
        example += (line.starts_with("  ") ? "" : "  ") + std::string(line) + "\n";
      }
      example.pop_back();
      text += example + "\n\n";
    }
    it->text = text + it->text;
  }
  for (const Section& section : sections) {
    page += ".SH " + section.heading + "\n" + Markup(section.text);
  }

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
