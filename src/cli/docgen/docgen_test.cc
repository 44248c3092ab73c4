/*
 * Checks the man pages and shell completions generated from a small command tree built in memory.
 * Tree builds the commands and asks for help once, Collect turns the result into CommandDoc
 * records, and those records feed ManPage and the completion writers. Page text is compared as
 * strings, while each completion script is written to the test's temporary directory and run in
 * its real shell with a command line set up by hand. The zsh and fish tests are skipped where that
 * shell is not installed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cli/docgen/completion.h"
#include "cli/docgen/man.h"
#include "cli/docgen/model.h"
#include "cmdline/command.h"

namespace calmora::cli::docgen {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

cmdline::Action Noop() {
  return [](cmdline::Command&, std::span<const std::string>) -> Status { return Ok(); };
}

// A small tree with what the generator must get right: a persistent flag, a
// hidden one that takes a value, a default, a nested group, a long help with
// a line that roff would read as a request and an example spread over lines.
struct Tree {
  std::unique_ptr<cmdline::Command> root;
  Output out, err;

  // The help request has to come last: it adds `prog help` and the --help flags to the commands
  // present by then, and the tests expect both.
  Tree() {
    root = std::make_unique<cmdline::Command>("prog", "Manage things", "");
    root->run = Noop();
    root->PersistentFlags().String(nullptr, "key", "", "", "The key");
    root->PersistentFlags().String(nullptr, "url", "", "https://x", "Where").hidden = true;

    // "KEY=" and 41 letters make a word of 45 characters, over the page writer's limit of 40, so
    // that paragraph must stay unfilled. With 36 letters or fewer it would be filled like any
    // other.
    auto list = std::make_unique<cmdline::Command>(
        "list", "List things",
        "Lists the `things`.\n.cfg files are read too.\n\nexport KEY=" + std::string(41, 'f') +
            "\n\nExamples:\n\n"
            "  # every thing\n  prog list \\\n\t--all\n");
    list->run = Noop();
    list->Flags().String(nullptr, "id", "", "abc", "The id");
    list->Flags().Bool(nullptr, "all", "a", false, "Every thing");

    auto group = std::make_unique<cmdline::Command>("group", "Group things");
    auto show = std::make_unique<cmdline::Command>("show", "Show a group");
    show->run = Noop();
    group->AddCommand(std::move(show));
    // Added out of alphabetical order on purpose of the checks below, which expect group, help,
    // list.
    root->AddCommand(std::move(list), std::move(group));
    root->SetOutput(out, err);
    const std::array<std::string, 1> help = {"--help"};
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(root->Execute(help));
  }
};

// The result refers into `docs`, which must outlive it and must not be empty. An unknown path
// fails the test but still returns the first record, so the caller's expression stays valid.
const CommandDoc& ByPath(const std::vector<CommandDoc>& docs, std::string_view path) {
  for (const CommandDoc& d : docs) {
    if (d.CommandPath() == path) return d;
  }
  ADD_FAILURE() << "no command " << path;
  return docs.front();
}

TEST(CollectTest, ReadsWhatHelpShows) {
  Tree tree;
  const std::vector<CommandDoc> docs = Collect(*tree.root);
  std::vector<std::string> paths;
  for (const CommandDoc& d : docs) paths.push_back(d.CommandPath());
  // A parent comes before its children and siblings go by name. ManPageTest relies on the root
  // being first when it takes docs.front().
  EXPECT_THAT(paths,
              ElementsAre("prog", "prog group", "prog group show", "prog help", "prog list"));

  const CommandDoc& list = ByPath(docs, "prog list");
  EXPECT_EQ(list.PageName(), "prog-list");
  EXPECT_EQ(list.use_line, "prog list [flags]");
  std::vector<std::string> flags;
  for (const FlagDoc& f : list.flags) flags.push_back(f.synopsis + " | " + f.usage);
  // Sorted by long name, not by shorthand or order of declaration: --id was declared before --all.
  EXPECT_THAT(flags, ElementsAre("-a, --all | Every thing", "-h, --help | help for list",
                                 "--id string | The id (default \"abc\")"));
  // Fatal, since the next lines index both entries. The hidden --url must stay in the records:
  // completion needs its takes_value to step over the value.
  ASSERT_EQ(list.inherited.size(), 2u);
  EXPECT_EQ(list.inherited[0].synopsis, "--key string");
  EXPECT_TRUE(list.inherited[1].hidden);
  EXPECT_TRUE(list.inherited[1].takes_value);
  EXPECT_FALSE(list.flags[0].takes_value);

  // The description is the text help prints above its usage.
  for (const CommandDoc& d : docs) {
    // Find takes the words after the program's name, so {prog, group, show} is looked up as
    // {group, show} and the root as an empty list.
    cmdline::Command* cmd =
        tree.root->Find(std::vector<std::string>(d.path.begin() + 1, d.path.end())).cmd;
    EXPECT_TRUE(cmd->HelpText().starts_with(d.long_help + "\n\n")) << d.CommandPath();
  }
  EXPECT_THAT(ByPath(docs, "prog").subcommands, ElementsAre("group", "help", "list"));
  EXPECT_TRUE(ByPath(docs, "prog help").takes_command_words);
  EXPECT_FALSE(ByPath(docs, "prog group").takes_command_words);
}

TEST(ManPageTest, EscapesRoffAndKeepsExamplesLaidOut) {
  // A dot or quote is guarded with \& only where it starts a line, so the dot in "e.f" stays bare.
  EXPECT_EQ(RoffEscape(".a\\b-c\n'd e.f"), "\\&.a\\eb\\-c\n\\&'d e.f");
  // The byte \xff is not valid UTF-8 and comes out as the replacement character U+FFFD.
  EXPECT_EQ(RoffEscape("\u201cNever\u201d \xff"), "\\[u201C]Never\\[u201D] \\[uFFFD]");

  Tree tree;
  const std::vector<CommandDoc> docs = Collect(*tree.root);
  const std::string page = ManPage(ByPath(docs, "prog list"), docs, "prog 1.2.3");
  EXPECT_THAT(page, HasSubstr(".TH \"PROG-LIST\" \"1\" \"\" \"prog 1.2.3\" \"User Commands\"\n"));
  EXPECT_THAT(page, HasSubstr(".SH NAME\nprog\\-list \\- List things\n"));
  EXPECT_THAT(page, HasSubstr(".SH SYNOPSIS\n.nf\n\\fBprog list\\fR [flags]\n.fi\n"));
  EXPECT_THAT(page, HasSubstr(".PP\nLists the \\fBthings\\fR.\n\\&.cfg files are read too.\n"));
  EXPECT_THAT(page, HasSubstr(".PP\n.nf\nexport KEY=" + std::string(41, 'f') + "\n.fi\n"));
  // Help's examples leave the description for EXAMPLES, after the options.
  EXPECT_THAT(page, Not(HasSubstr("Examples:")));
  // The tab line does not start with two blanks, so ManPage puts two in front to make Markup see
  // an example, and Example takes them off again; the tab survives.
  EXPECT_THAT(page, HasSubstr(".SH EXAMPLES\n.PP\n.RS 4\n.nf\n# every thing\nprog list \\e\n"
                              "\t\\-\\-all\n.fi\n.RE\n.SH SEE ALSO\n"));
  // A missing GLOBAL OPTIONS heading gives npos and fails here; a missing EXAMPLES is caught by
  // the check above.
  EXPECT_LT(page.find(".SH GLOBAL OPTIONS"), page.find(".SH EXAMPLES"));
  EXPECT_THAT(page, HasSubstr(".TP\n\\fB\\-\\-id\\fR \\fIstring\\fR\nThe id (default \"abc\")\n"));
  EXPECT_THAT(page, HasSubstr(".SH GLOBAL OPTIONS\n.TP\n\\fB\\-\\-key\\fR \\fIstring\\fR\n"));
  EXPECT_THAT(page, Not(HasSubstr("url")));
  EXPECT_THAT(page, HasSubstr(".SH SEE ALSO\n\\fBprog\\fR(1)\n"));

  const std::string top = ManPage(docs.front(), docs, "prog 1.2.3");
  EXPECT_THAT(top, HasSubstr("\\fBprog\\fR [command]\n"));
  EXPECT_THAT(top, HasSubstr(".SH COMMANDS\n.TP\n\\fBgroup\\fR\nGroup things\n"));
  // Only direct children are listed, so `prog group show` is absent.
  EXPECT_THAT(top, HasSubstr("\\fBprog\\-group\\fR(1),\n\\fBprog\\-help\\fR(1),\n"
                             "\\fBprog\\-list\\fR(1)\n"));
}

TEST(ManPageTest, MarkupSetsFontsTagsAndExamples) {
  // Pairs are sought within one line. The lone backtick, the bracket holding a blank and the
  // unclosed "x<y" all stay as typed.
  EXPECT_EQ(Markup("Run `prog list` on <host>, or `a-b`.\nA ` alone, a <b c> and x<y."),
            ".PP\nRun \\fBprog list\\fR on \\fIhost\\fR, or \\fBa\\-b\\fR.\n"
            "A ` alone, a <b c> and x<y.\n");
  // Inside backticks a bracket is text.
  EXPECT_EQ(Markup("`--id <ID>`"), ".PP\n\\fB\\-\\-id <ID>\\fR\n");
  // B follows A directly, so .TQ makes them share "Both."; the empty line before C starts a new
  // .TP.
  EXPECT_EQ(Markup("* `A`\n* B\nBoth.\n\n* C\nOne."),
            ".TP\n\\fBA\\fR\n.TQ\nB\nBoth.\n.TP\nC\nOne.\n");
  // Each line loses two blanks, so the second keeps two of its four. Its dot then needs no \&, and
  // backticks in an example are not markup.
  EXPECT_EQ(Markup("Then:\n\n  x=$(a | b) \\\n    .c `d`\n\nDone."),
            ".PP\nThen:\n.PP\n.RS 4\n.nf\nx=$(a | b) \\e\n  .c `d`\n.fi\n.RE\n.PP\nDone.\n");
}

// Sources `script` in a bash and completes the words (the last one is
// being typed); returns COMPREPLY joined by blanks.
std::string Complete(const std::filesystem::path& script, const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& w : words) array += " '" + w + "'";
  // The script's path becomes $0 and the words become $@, so COMP_CWORD is the index of the last
  // word: {"prog", "l"} gives 1. Everything is wrapped in single quotes, so neither the path nor a
  // word may contain one.
  const std::string command =
      "bash --norc --noprofile -c 'source \"$0\"; COMP_WORDS=(\"$@\"); "
      "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _prog; "
      "printf \"%s\\n\" \"${COMPREPLY[*]}\"' '" +
      script.string() + "'" + array;
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    ::pclose(p);
  }
  // printf ends even an empty reply with a newline; dropping it lets "nothing offered" compare
  // equal to "".
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(BashCompletionTest, OffersCommandsAndTheFlagsOfTheCommandTyped) {
  Tree tree;
  const std::vector<CommandDoc> docs = Collect(*tree.root);
  const std::filesystem::path script =
      std::filesystem::path(::testing::TempDir()) / "docgen_test_prog.bash";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before bash reads it.
  std::ofstream(script) << BashCompletion(docs);

  // Short flags appear after "-" but not after "--", which they do not match. An unknown word such
  // as "nothing" leaves the walk at the root, and `prog help` offers the commands without itself.
  const struct {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{"prog", ""}, "group help list"},
      {{"prog", "l"}, "list"},
      {{"prog", "list", "--"}, "--all --help --id --key"},
      {{"prog", "list", "-"}, "--all -a --help -h --id --key"},
      {{"prog", "--key", "k", "list", "--i"}, "--id"},
      // The value of a flag is not a command, nor is it completed.
      {{"prog", "--url", "list", ""}, "group help list"},
      {{"prog", "list", "--id", ""}, ""},
      {{"prog", "list", "--all", "--"}, "--all --help --id --key"},
      {{"prog", "group", ""}, "show"},
      {{"prog", "group", "show", "-"}, "--help -h --key"},
      {{"prog", "help", ""}, "group list"},
      {{"prog", "nothing", ""}, "group help list"},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& w : c.words) typed += "[" + w + "]";
    EXPECT_EQ(Complete(script, c.words), c.want) << typed;
  }
  std::filesystem::remove(script);
}

// Keeps the final newline, unlike Complete. From here on the name hides the type Output that Tree
// uses.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    ::pclose(p);
  }
  return out;
}

bool Installed(const std::string& shell) {
  return std::system(("command -v " + shell + " >/dev/null").c_str()) == 0;
}

// The other shells, where they are installed. zsh's completion system
// needs a terminal; with _describe standing in for it, the script's own
// walk over the words and its tables are what runs.
TEST(CompletionTest, ZshOffersWhatBashOffers) {
  if (!Installed("zsh")) GTEST_SKIP() << "zsh is not installed";
  Tree tree;
  const std::vector<CommandDoc> docs = Collect(*tree.root);
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "_prog";
  std::ofstream(file) << ZshCompletion(docs);
  // `words` is zsh source inside single quotes, so it may hold double quotes only. CURRENT counts
  // from 1: in `prog ""` the word being typed is number 2. The path is saved before f runs because
  // $0 inside a zsh function is the function's name.
  const auto complete = [&](const std::string& words, int current, const std::string& prefix) {
    return Output(
        "zsh -f -c '_describe() { print -l -- ${(P)4} }; script=$0; f() { source $script }; "
        "words=(" +
        words + "); CURRENT=" + std::to_string(current) + "; PREFIX=" + prefix + "; f' '" +
        file.string() + "'");
  };
  EXPECT_EQ(complete("prog \"\"", 2, ""),
            "group:Group things\nhelp:Help about any command\n"
            "list:List things\n");
  // -a and -h are listed despite the prefix "--": the script hands over its whole table and leaves
  // the matching to _describe.
  EXPECT_EQ(complete("prog --url u list --", 5, "--"),
            "--all:Every thing\n-a:Every thing\n--help:help for list\n-h:help for list\n"
            "--id:The id (default \"abc\")\n--key:The key\n");
  EXPECT_EQ(complete("prog list --id \"\"", 4, ""), "");
  std::filesystem::remove(file);
}

TEST(CompletionTest, FishOffersWhatBashOffers) {
  if (!Installed("fish")) GTEST_SKIP() << "fish is not installed";
  Tree tree;
  const std::vector<CommandDoc> docs = Collect(*tree.root);
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "prog.fish";
  std::ofstream(file) << FishCompletion(docs);
  // `line` sits in double quotes within single quotes, so it may contain neither. A trailing blank
  // means a new, still empty word is being completed.
  const auto complete = [&](const std::string& line) {
    return Output("fish --no-config -c 'source $argv[1]; complete -C \"" + line + "\"' '" +
                  file.string() + "'");
  };
  EXPECT_EQ(complete("prog "),
            "group\tGroup things\nhelp\tHelp about any command\n"
            "list\tList things\n");
  // Here fish itself matches against "--", so the short flags are gone, unlike in the zsh test.
  EXPECT_EQ(complete("prog --url u list --"),
            "--all\tEvery thing\n--help\thelp for list\n--id\tThe id (default \"abc\")\n"
            "--key\tThe key\n");
  EXPECT_EQ(complete("prog list --id "), "");
  EXPECT_EQ(complete("prog help "), "group\tGroup things\nlist\tList things\n");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace calmora::cli::docgen
