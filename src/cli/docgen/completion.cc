#include "cli/docgen/completion.h"

#include <fmt/core.h>

#include <algorithm>

namespace calmora::cli::docgen {

namespace {

// One command's part of every script.
struct Entry {
  std::string path;  // "calmora list-clusters"
  // What may follow as the next word: subcommands, or command names for the
  // parser's help command. Each with its short description.
  std::vector<std::pair<std::string, std::string>> words;
  std::vector<std::pair<std::string, std::string>> flags;  // offered: "--name", "-h"
  std::vector<std::string> valued;  // flags that take the next word, hidden ones included
};

const CommandDoc* Find(std::span<const CommandDoc> all, std::span<const std::string> path) {
  for (const CommandDoc& d : all) {
    if (std::equal(d.path.begin(), d.path.end(), path.begin(), path.end())) return &d;
  }
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> Children(std::span<const CommandDoc> all,
                                                          const CommandDoc& cmd, bool skip_help) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : cmd.subcommands) {
    if (skip_help && name == "help") continue;
    std::vector<std::string> path = cmd.path;
    path.push_back(name);
    const CommandDoc* sub = Find(all, path);
    out.emplace_back(name, sub != nullptr ? sub->short_help : "");
  }
  return out;
}

std::vector<Entry> Entries(std::span<const CommandDoc> all) {
  std::vector<Entry> out;
  for (const CommandDoc& cmd : all) {
    Entry e;
    e.path = cmd.CommandPath();
    if (cmd.takes_command_words && cmd.path.size() > 1) {
      const CommandDoc* parent = Find(all, std::span(cmd.path).first(cmd.path.size() - 1));
      if (parent != nullptr) e.words = Children(all, *parent, /*skip_help=*/true);
    } else {
      e.words = Children(all, cmd, /*skip_help=*/false);
    }
    for (const auto* set : {&cmd.flags, &cmd.inherited}) {
      for (const FlagDoc& f : *set) {
        if (f.takes_value) {
          e.valued.push_back("--" + f.name);
          if (!f.shorthand.empty()) e.valued.push_back("-" + f.shorthand);
        }
        if (f.hidden) continue;
        e.flags.emplace_back("--" + f.name, f.usage);
        if (!f.shorthand.empty()) e.flags.emplace_back("-" + f.shorthand, f.usage);
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

// 'text' for sh-like shells.
std::string ShQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// 'text' for fish, where a backslash escapes inside single quotes too.
std::string FishQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// A description on one line.
std::string OneLine(std::string_view s) {
  std::string out(s.substr(0, s.find('\n')));
  return out;
}

template <typename F>
std::string Join(const std::vector<std::pair<std::string, std::string>>& v, F part) {
  std::string out;
  for (const auto& item : v) {
    if (!out.empty()) out.push_back(' ');
    out += part(item);
  }
  return out;
}

std::string JoinWords(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) {
    if (!out.empty()) out.push_back(' ');
    out += s;
  }
  return out;
}

std::string FunctionName(std::span<const CommandDoc> all) {
  std::string name = "_" + (all.empty() ? std::string("program") : all.front().path.front());
  for (char& c : name) {
    if (c == '-' || c == '.') c = '_';
  }
  return name;
}

// The loop both sh-like scripts share: from the words before the cursor,
// the command path, and whether the word at the cursor is a flag's value.
// `table` sets `names` and `valued` for the path in $cmdpath.
constexpr std::string_view kShWalk = R"(  local cmdpath={root} skip= i word
  for ((i = {first}; i < {cursor}; i++)); do
    word=${{{array}[i]}}
    if [[ -n $skip ]]; then
      skip=
      continue
    fi
    {table} "$cmdpath"
    case $word in
      --) return 1 ;;
      -*=*) ;;
      -*) [[ " $valued " == *" $word "* ]] && skip=1 ;;
      *) [[ " $names " == *" $word "* ]] && cmdpath="$cmdpath $word" ;;
    esac
  done
  [[ -n $skip ]] && return 1
  {table} "$cmdpath"
)";

}  // namespace

std::string BashCompletion(std::span<const CommandDoc> all) {
  const std::string fn = FunctionName(all);
  const std::string root = all.empty() ? "" : all.front().path.front();
  std::string out = fmt::format(
      "# bash completion for {0}. Generated from the program's command tree when it is\n"
      "# built; do not edit.\n\n"
      "# Sets names (what may follow), flags (the flags offered) and valued (the\n"
      "# flags that take the next word as their value) for the command path $1.\n"
      "{1}_table() {{\n"
      "  case $1 in\n",
      root, fn);
  for (const Entry& e : Entries(all)) {
    out +=
        fmt::format("    {})\n      names={}\n      flags={}\n      valued={} ;;\n",
                    ShQuote(e.path), ShQuote(Join(e.words, [](const auto& w) { return w.first; })),
                    ShQuote(Join(e.flags, [](const auto& f) { return f.first; })),
                    ShQuote(JoinWords(e.valued)));
  }
  out += "    *) names= flags= valued= ;;\n  esac\n}\n\n";
  out += fmt::format(
      "{}() {{\n  local names flags valued cur=${{COMP_WORDS[COMP_CWORD]}}\n  COMPREPLY=()\n", fn);
  out += fmt::format(kShWalk, fmt::arg("root", root), fmt::arg("first", 1),
                     fmt::arg("cursor", "COMP_CWORD"), fmt::arg("array", "COMP_WORDS"),
                     fmt::arg("table", fn + "_table"));
  out += fmt::format(
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$flags\" -- \"$cur\"))\n"
      "  else\n"
      "    COMPREPLY=($(compgen -W \"$names\" -- \"$cur\"))\n"
      "  fi\n"
      "}}\n\n"
      "complete -F {} {}\n",
      fn, root);
  return out;
}

std::string ZshCompletion(std::span<const CommandDoc> all) {
  const std::string fn = FunctionName(all);
  const std::string root = all.empty() ? "" : all.front().path.front();
  // _describe takes "name:description"; a colon in a name would need a backslash.
  const auto described = [](const std::pair<std::string, std::string>& item) {
    return ShQuote(item.first + ":" + OneLine(item.second));
  };
  std::string out = fmt::format(
      "#compdef {0}\n"
      "# zsh completion for {0}. Generated from the program's command tree when it is\n"
      "# built; do not edit.\n\n"
      "# Sets names and cmds (what may follow, bare and described), opts (the flags\n"
      "# offered, described) and valued (the flags that take the next word) for the\n"
      "# command path $1.\n"
      "{1}_table() {{\n"
      "  case $1 in\n",
      root, fn);
  for (const Entry& e : Entries(all)) {
    out += fmt::format(
        "    {})\n      names={}\n      cmds=({})\n      opts=({})\n      valued={} ;;\n",
        ShQuote(e.path), ShQuote(Join(e.words, [](const auto& w) { return w.first; })),
        Join(e.words, described), Join(e.flags, described), ShQuote(JoinWords(e.valued)));
  }
  out += "    *) names= cmds=() opts=() valued= ;;\n  esac\n}\n\n";
  out += "local names valued\nlocal -a cmds opts\n";
  out += fmt::format(kShWalk, fmt::arg("root", root), fmt::arg("first", 2),
                     fmt::arg("cursor", "CURRENT"), fmt::arg("array", "words"),
                     fmt::arg("table", fn + "_table"));
  out +=
      "  if [[ $PREFIX == -* ]]; then\n"
      "    _describe -t options option opts\n"
      "  else\n"
      "    _describe -t commands command cmds\n"
      "  fi\n";
  return out;
}

std::string FishCompletion(std::span<const CommandDoc> all) {
  const std::string root = all.empty() ? "" : all.front().path.front();
  std::string fn = "__" + root;
  for (char& c : fn) {
    if (c == '-' || c == '.') c = '_';
  }
  const std::vector<Entry> entries = Entries(all);
  std::string valued_cases;
  std::string word_cases;
  for (const Entry& e : entries) {
    for (const std::string& f : e.valued) valued_cases += " " + FishQuote(e.path + " " + f);
    for (const auto& w : e.words) word_cases += " " + FishQuote(e.path + " " + w.first);
  }
  std::string out = fmt::format(
      "# fish completion for {0}. Generated from the program's command tree when it is\n"
      "# built; do not edit.\n\n"
      "# Prints the command path of the words before the cursor, or nothing when\n"
      "# the word at the cursor is the value of a flag.\n"
      "function {1}_path\n"
      "    set -l cmdpath {0}\n"
      "    set -l skip 0\n"
      "    set -l typed (commandline -opc)\n"
      "    set -e typed[1]\n"
      "    for word in $typed\n"
      "        if test $skip = 1\n"
      "            set skip 0\n"
      "            continue\n"
      "        end\n"
      "        switch $word\n"
      "            case '--'\n"
      "                return\n"
      "            case '-*=*'\n"
      "            case '-*'\n"
      "                switch \"$cmdpath $word\"\n"
      "                    case{2}\n"
      "                        set skip 1\n"
      "                end\n"
      "            case '*'\n"
      "                switch \"$cmdpath $word\"\n"
      "                    case{3}\n"
      "                        set cmdpath \"$cmdpath $word\"\n"
      "                end\n"
      "        end\n"
      "    end\n"
      "    test $skip = 1; or echo $cmdpath\n"
      "end\n\n"
      "function {1}_at\n"
      "    test \"$({1}_path)\" = \"$argv[1]\"\n"
      "end\n\n"
      "complete -c {0} -f\n",
      root, fn, valued_cases.empty() ? " ''" : valued_cases,
      word_cases.empty() ? " ''" : word_cases);
  for (const Entry& e : entries) {
    const std::string cond = FishQuote(fn + "_at " + FishQuote(e.path));
    for (const auto& [name, help] : e.words) {
      out += fmt::format("complete -c {} -n {} -a {} -d {}\n", root, cond, FishQuote(name),
                         FishQuote(OneLine(help)));
    }
    for (const auto& [flag, help] : e.flags) {
      const bool valued = std::find(e.valued.begin(), e.valued.end(), flag) != e.valued.end();
      out += fmt::format("complete -c {} -n {} {} {}{} -d {}\n", root, cond,
                         flag.starts_with("--") ? "-l" : "-s",
                         FishQuote(flag.substr(flag.starts_with("--") ? 2 : 1)),
                         valued ? " -x" : "", FishQuote(OneLine(help)));
    }
  }
  return out;
}

}  // namespace calmora::cli::docgen
