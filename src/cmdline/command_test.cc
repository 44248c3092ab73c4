/*
 * Runs complete command lines against small command trees and compares the returned error, both
 * outputs and a log of the steps that ran. Most cases use App, whose hooks and actions append to
 * the log before they may fail, so the log shows how far a run got. The expected help texts are
 * spelled out in full, which makes these tests sensitive to spacing, order and wording. Execute
 * adds to the tree and writes to the variables bound to flags, so the table tests build a new App
 * for each row.
 */
#include "cmdline/command.h"

#include <gtest/gtest.h>

#include "cmdline/testing.h"

namespace calmora::cmdline {
namespace {

// A small program: `app` with a persistent --key (and a hidden --url), a
// `show` command with local flags and a pre-run check, and a hidden
// `secret` command. Hooks and actions record what ran.
struct App {
  // Flags are bound to these members and the lambdas capture `this`, so an App has to stay at the
  // address where it was built.
  std::string key, url, output;
  bool verbose = false;
  std::string fail_in;  // "hook", "check" or "run": that step fails
  std::vector<std::string> log;
  std::unique_ptr<Command> root;
  Output out, err;

  App() {
    // The trailing blanks and newline of the long text are there to be cut; kRootHelp expects
    // exactly one empty line before the usage.
    root = std::make_unique<Command>("app", "App does things",
                                     "App manages things.\n\nIt has two commands.  \n");
    // With this rule the root's words are checked after flag parsing, not by the fallback for
    // roots without a rule.
    root->args = NoArgs;
    root->silence_errors = root->silence_usage = true;
    root->PersistentFlags().String(key, "key", "", "", "the key");
    // Hidden, so it must be missing from each expected usage text while still being a flag of the
    // tree.
    root->PersistentFlags().String(url, "url", "", "https://x", "the url").hidden = true;
    root->persistent_pre_run = [this](Command& c, std::span<const std::string>) -> Status {
      log.push_back("hook " + c.Name());
      if (fail_in == "hook") return Fail("hook failed");
      return Ok();
    };
    // Having an action makes the root runnable, which yields the "app [flags]" line. An empty
    // command line therefore passes through the hook and logs "hook app", whereas "-h" ends before
    // any hook and logs nothing.
    root->run = [](Command&, std::span<const std::string>) -> Status {
      return std::unexpected(ErrHelp());
    };

    auto show = std::make_unique<Command>("show", "Show a thing");
    show->args = NoArgs;
    show->Flags().String(output, "output", "o", "json", "output format");
    show->Flags().Bool(verbose, "verbose", "v", false, "more detail");
    show->pre_run = [this](Command&, std::span<const std::string>) -> Status {
      log.push_back("check");
      if (fail_in == "check") return Fail("check failed");
      return Ok();
    };
    show->run = [this](Command&, std::span<const std::string>) -> Status {
      log.push_back("run show " + output + (verbose ? " verbose" : ""));
      if (fail_in == "run") return Fail("run failed");
      // A further value of `fail_in`: the action asks for help after it has logged its run.
      if (fail_in == "help") return std::unexpected(ErrHelp());
      return Ok();
    };

    auto secret = std::make_unique<Command>("secret", "Not listed");
    // Hiding affects only the command list; the command can still be selected and run.
    secret->hidden = true;
    secret->args = NoArgs;
    secret->run = [this](Command&, std::span<const std::string>) -> Status {
      log.push_back("run secret");
      return Ok();
    };
    root->AddCommand(std::move(show), std::move(secret));
    root->SetOutput(out, err);
  }
};

// "help" is listed although the tree built by App does not add it, since Execute does. "secret"
// and --url are left out because they are hidden.
const std::string kRootUsage =
    "Usage:\n"
    "  app [flags]\n"
    "  app [command]\n"
    "\n"
    "Available Commands:\n"
    "  help        Help about any command\n"
    "  show        Show a thing\n"
    "\n"
    "Flags:\n"
    "  -h, --help         help for app\n"
    "      --key string   the key\n"
    "\n"
    "Use \"app [command] --help\" for more information about a command.\n";

// Built from kRootUsage at start-up, so it must stay below it: objects in one source file are
// initialized in order of definition.
const std::string kRootHelp =
    "App manages things.\n"
    "\n"
    "It has two commands.\n"
    "\n" +
    kRootUsage;

// The local and global sections align their columns separately, so the description of --key starts
// further left than those above it.
const std::string kShowHelp =
    "Show a thing\n"
    "\n"
    "Usage:\n"
    "  app show [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help            help for show\n"
    "  -o, --output string   output format (default \"json\")\n"
    "  -v, --verbose         more detail\n"
    "\n"
    "Global Flags:\n"
    "      --key string   the key\n";

const std::string kHelpHelp =
    "Help provides help for any command in the application.\n"
    "Simply type app help [path to command] for full details.\n"
    "\n"
    "Usage:\n"
    "  app help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n"
    "\n"
    "Global Flags:\n"
    "      --key string   the key\n";

using testing_args::Join;

// For {"--key", "k", "show", "-vo", "yaml"} the root skips "k" as a value and takes out "show".
// The command then parses the rest: "v" is boolean, so "o" may follow in the same group and takes
// "yaml". In {"--", "show"} the search for a command stops at "--", which leaves "show" as an
// argument that the root refuses.
TEST(Execute, SelectsParsesAndReports) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: success
    std::string out, err;
    std::vector<std::string> log;
  } cases[] = {
      // Help requests.
      {{}, "", kRootHelp, "", {"hook app"}},
      {{"-h"}, "", kRootHelp, "", {}},
      {{"help"}, "", kRootHelp, "", {"hook help"}},
      {{"help", "show"}, "", kShowHelp, "", {"hook help"}},
      {{"help", "show", "extra"}, "", kShowHelp, "", {"hook help"}},
      {{"help", "help"}, "", kHelpHelp, "", {"hook help"}},
      {{"show", "--help"}, "", kShowHelp, "", {}},
      {{"show", "-vh"}, "", kShowHelp, "", {}},
      {{"-h", "show"}, "", kShowHelp, "", {}},
      {{"show", "--help", "extra"}, "", kShowHelp, "", {}},
      {{"help", "nosuch", "x y"},
       "",
       "",
       "Unknown help topic [`nosuch` `x y`]\n" + kRootUsage,
       {"hook help"}},
      // Runs, with flags before and after the command name.
      {{"show"}, "", "", "", {"hook show", "check", "run show json"}},
      {{"--key", "k", "show", "-vo", "yaml"},
       "",
       "",
       "",
       {"hook show", "check", "run show yaml verbose"}},
      {{"-o", "show", "show"}, "", "", "", {"hook show", "check", "run show show"}},
      {{"secret"}, "", "", "", {"hook secret", "run secret"}},
      // A value-taking flag swallows the word after it, even a command name.
      {{"--key", "show"}, "", kRootHelp, "", {"hook app"}},
      // Errors.
      {{"nosuch"}, "unknown command \"nosuch\" for \"app\"", "", "", {}},
      {{"show", "extra"}, "unknown command \"extra\" for \"app show\"", "", "", {}},
      {{"--", "show"}, "unknown command \"show\" for \"app\"", "", "", {}},
      {{"show", "--", "-v"}, "unknown command \"-v\" for \"app show\"", "", "", {}},
      {{"-"}, "unknown command \"-\" for \"app\"", "", "", {}},
      {{""}, "unknown command \"\" for \"app\"", "", "", {}},
      {{"show", "\xff"}, "unknown command \"\\xff\" for \"app show\"", "", "", {}},
      {{"--version"}, "unknown flag: --version", "", "", {}},
      {{"-x"}, "unknown shorthand flag: 'x' in -x", "", "", {}},
      {{"--key"}, "flag needs an argument: --key", "", "", {}},
      {{"show", "-o"}, "flag needs an argument: 'o' in -o", "", "", {}},
      {{"---x"}, "bad flag syntax: ---x", "", "", {}},
      {{"show", "--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax",
       "",
       "",
       {}},
      // A flag error beats a help request, wherever it stands.
      {{"show", "--nosuch", "--help"}, "unknown flag: --nosuch", "", "", {}},
      {{"show", "--help", "--nosuch"}, "unknown flag: --nosuch", "", "", {}},
      {{"help", "--nosuch"}, "unknown flag: --nosuch", "", "", {}},
      // Local flags of one command are unknown to the others.
      {{"--output", "x"}, "unknown flag: --output", "", "", {}},
  };
  for (const Case& c : cases) {
    // A new program for each row, because flag variables, log and outputs would otherwise carry
    // over from the row before.
    App app;
    Status st = app.root->Execute(c.args);
    const std::string what = Join(c.args);
    if (c.error.empty()) {
      // The error text is evaluated only when the expectation fails, which is the only time there
      // is an error to read.
      EXPECT_TRUE(st) << what << ": " << st.error().Text();
    } else {
      ASSERT_FALSE(st) << what;
      EXPECT_EQ(st.error().Text(), c.error) << what;
    }
    EXPECT_EQ(app.out.text(), c.out) << what;
    EXPECT_EQ(app.err.text(), c.err) << what;
    // Also shows that nothing ran: rows with a bad flag or an unexpected argument expect an empty
    // log.
    EXPECT_EQ(app.log, c.log) << what;
  }
}

// Each step logs itself before failing, so the last entry names the failing step and the missing
// ones prove that later steps were skipped.
TEST(Execute, HookAndCheckFailuresStopTheRun) {
  struct Case {
    std::string fail_in, error;
    std::vector<std::string> log;
  } cases[] = {
      {"hook", "hook failed", {"hook show"}},
      {"check", "check failed", {"hook show", "check"}},
      {"run", "run failed", {"hook show", "check", "run show json"}},
  };
  for (const Case& c : cases) {
    App app;
    app.fail_in = c.fail_in;
    Status st = app.root->Execute(std::vector<std::string>{"show"});
    ASSERT_FALSE(st) << c.fail_in;
    EXPECT_EQ(st.error().Text(), c.error);
    EXPECT_EQ(app.log, c.log);
    // Joining both outputs checks in one go that a silenced failure prints nothing anywhere.
    EXPECT_EQ(app.out.text() + app.err.text(), "") << c.fail_in;
  }
}

TEST(Execute, HelpSignalFromRunPrintsThatCommandsHelp) {
  App app;
  app.fail_in = "help";
  // Asking for help from inside an action counts as success, not as an error.
  ASSERT_TRUE(app.root->Execute(std::vector<std::string>{"show"}));
  EXPECT_EQ(app.out.text(), kShowHelp);
}

TEST(Execute, WithoutSilencingErrorAndUsageGoToStandardError) {
  App app;
  // App silences both by default, so this is where the printed form of a failure is checked.
  app.root->silence_errors = app.root->silence_usage = false;
  Status st = app.root->Execute(std::vector<std::string>{"show", "-x"});
  ASSERT_FALSE(st);
  EXPECT_EQ(app.out.text(), "");
  // The usage part is cut from the help text, as both come from the same generator. The extra
  // newline is the one Execute adds after the usage, which already ends in one.
  EXPECT_EQ(app.err.text(), "Error: unknown shorthand flag: 'x' in -x\n" +
                                kShowHelp.substr(kShowHelp.find("Usage:")) + "\n");
}

TEST(Execute, RootWithoutArgsRuleRefusesUnknownCommandWords) {
  Command root("tool", "A tool");
  Output out, err;
  root.SetOutput(out, err);
  root.silence_errors = true;
  root.run = [](Command&, std::span<const std::string>) { return Ok(); };
  auto sub = std::make_unique<Command>("sub", "A sub");
  sub->run = [](Command&, std::span<const std::string>) { return Ok(); };
  root.AddCommand(std::move(sub));

  // The "=" marks the flag as carrying its own value, so "nosuch" is read as a command word. The
  // fallback rule refuses it before the flags are parsed.
  Status st = root.Execute(std::vector<std::string>{"-h=false", "nosuch"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "unknown command \"nosuch\" for \"tool\"");
  // A command without subcommands and without a rule takes any argument.
  EXPECT_TRUE(root.Execute(std::vector<std::string>{"sub", "any", "thing"}));
}

// The longest name has 18 bytes and so overrides the minimum of 11: "b" is followed by 17 blanks
// and the separator. The list is sorted by name, which puts "help" last.
TEST(UsageText, NamePaddingFollowsTheLongestName) {
  Command root("tool", "A tool");
  root.run = [](Command&, std::span<const std::string>) { return Ok(); };
  for (const char* name : {"a-rather-long-name", "b"}) {
    auto sub = std::make_unique<Command>(name, std::string("About ") + name);
    sub->run = [](Command&, std::span<const std::string>) { return Ok(); };
    root.AddCommand(std::move(sub));
  }
  Output out, err;
  root.SetOutput(out, err);
  ASSERT_TRUE(root.Execute(std::vector<std::string>{"--help"}));
  EXPECT_EQ(out.text(),
            "A tool\n"
            "\n"
            "Usage:\n"
            "  tool [flags]\n"
            "  tool [command]\n"
            "\n"
            "Available Commands:\n"
            "  a-rather-long-name About a-rather-long-name\n"
            "  b                  About b\n"
            "  help               Help about any command\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for tool\n"
            "\n"
            "Use \"tool [command] --help\" for more information about a command.\n");
}

TEST(Execute, ManyAndHugeArgumentsEndInOneError) {
  App app;
  std::vector<std::string> args(10000, "-v");
  // Put in front so that the root meets the command name first; "-v" is unknown there and would be
  // taken to need the next word as its value.
  args.insert(args.begin(), "show");
  // About a million bytes. It is the first positional argument, so NoArgs has to quote it whole,
  // without shortening it.
  args.push_back(std::string(1 << 20, 'a'));
  Status st = app.root->Execute(args);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(),
            "unknown command \"" + std::string(1 << 20, 'a') + "\" for \"app show\"");
}

}  // namespace
}  // namespace calmora::cmdline
