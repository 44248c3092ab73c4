/*
 * Runs whole command lines in process through Run and compares the text left on its two outputs
 * with expected help texts and envelopes, byte for byte. RunArgs gives a run fresh outputs and
 * returns both texts, so help, failures and results can be told apart by where they land. One test
 * sends the same lines through a tree from NewTree as well and requires equal output, since Run
 * itself may build just one subcommand. Wording, order and spacing of the help are thus fixed
 * here: changing them in a command means changing the constants too.
 */
#include "cli/root/entry.h"

#include <calmora/build_info.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/http/testing.h"
#include "base/output.h"
#include "cli/config/env.h"
#include "cli/responder/responder.h"
#include "cli/root/testing.h"
#include "cmdline/command.h"

namespace calmora::cli::root {
namespace {

// Must stay above the help texts: they concatenate it while being initialized, and namespace-scope
// objects of one file are initialized in the order they are defined. The same holds for kRootUsage
// before kRootHelp and for kGlobalFlags before the two texts that end in it.
const std::string kPortal = calmora::build::kPortalURL;

// Kept apart from kRootHelp because an unknown help topic prints the usage without the long text.
// The commands stand in alphabetical order, not in that of the subcommand table, and the hidden
// --state-service-url must not show up among the flags.
const std::string kRootUsage =
    "Usage:\n"
    "  calmora [flags]\n"
    "  calmora [command]\n"
    "\n"
    "Available Commands:\n"
    "  create-cluster    Create a Managed Service cluster\n"
    "  help              Help about any command\n"
    "  list-clusters     List Managed Service clusters\n"
    "  list-regions      List Managed Service regions\n"
    "  resume-cluster    Resume a Managed Service cluster\n"
    "  suspend-cluster   Suspend a Managed Service cluster\n"
    "  terminate-cluster Terminate a Managed Service cluster\n"
    "  version           Display the CLI version\n"
    "\n"
    "Flags:\n"
    "      --api-key string   The Managed Service API key. To generate an API key, visit " +
    kPortal +
    "\n"
    "  -h, --help             Help information for the \"calmora\" command\n"
    "\n"
    "Use \"calmora [command] --help\" for more information about a command.\n";

// The prose repeats LongHelp with its placeholders filled in. A paragraph stays on one output line
// however long it is, as nothing wraps the text.
const std::string kRootHelp =
    "`calmora` helps automate the management of Calmora Managed Service clusters.\n"
    "\n"
    "All `calmora` commands except `calmora version` and `calmora help` interact with Managed "
    "Service. The CLI requires a valid API key to establish communication. To create an API key, "
    "visit " +
    kPortal +
    ". If API keys are not available for your organization, please contact Calmora support.\n"
    "\n"
    "Once an API key is created, set the CALMORA_API_KEY environmental variable to the value of "
    "the API key.\n"
    "\n"
    "For example, you may set it by running the following on the command line.\n"
    "\n"
    "export CALMORA_API_KEY=0d17d9684f5fe6ac6c851da65f980b2f23c02f5d9754576f5252f12d11cd4b93\n"
    "\n"
    "Alternatively, the `--api-key` flag can be used, but it is not recommended due to its "
    "security implications.\n"
    "\n" +
    kRootUsage;

// The root's persistent flag as a subcommand's help shows it, under a heading of its own; the
// root's help lists the same flag among its "Flags".
const std::string kGlobalFlags =
    "Global Flags:\n"
    "      --api-key string   The Managed Service API key. To generate an API key, visit " +
    kPortal + "\n";

const std::string kVersionHelp =
    "The `calmora version` command outputs both a `version` and a `commitHash` where `version` "
    "is the version of the CLI in Semantic Versioning (SemVer) format, and `commitHash` is the "
    "hash that corresponds to the `version` of the CLI.\n"
    "\n"
    "Example:\n"
    "  calmora version\n"
    "\n"
    "Usage:\n"
    "  calmora version [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   Help information for the \"version\" command\n"
    "\n" +
    kGlobalFlags;

// The flag text here is "help for help", unlike the "Help information for ..." wording that the
// root and version use.
const std::string kHelpHelp =
    "Help provides help for any command in the application.\n"
    "Simply type calmora help [path to command] for full details.\n"
    "\n"
    "Usage:\n"
    "  calmora help [command] [flags]\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for help\n"
    "\n" +
    kGlobalFlags;

// Follows the build: with no commit hash compiled in, the field is absent rather than empty, so
// the tests hold for both kinds of build.
std::string VersionEnvelope() {
  std::string data = "  \"data\": {\n    \"version\": \"0.0.1\"";
  if (calmora::build::kCommitHash[0] != '\0') {
    // The comma comes with the second field, so that a record without a hash has no trailing
    // comma, which JSON forbids.
    data += ",\n    \"commitHash\": \"" + std::string(calmora::build::kCommitHash) + "\"";
  }
  return "{\n  \"status\": \"success\",\n" + data + "\n  }\n}\n";
}

using clitest::FailEnvelope;

// Hides calmora::Output inside this namespace, which is why the real outputs are written with
// their full name below.
struct Output {
  std::string out, err;
};

Output RunArgs(const std::vector<std::string>& args) {
  calmora::Output out, err;
  Run(args, out, err);
  return {out.text(), err.text()};
}

// Labels a failing case. The brackets make an empty argument visible, as in <version><>, and the
// cut at 40 characters keeps megabyte arguments out of the log.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += "<" + s.substr(0, 40) + ">";
  return out;
}

// An empty line and a lone "--" both run the root itself, whose ErrHelp becomes the help text and
// not a failure. Help also beats the argument check: "version --help extra" prints help where
// "version extra" fails. An unknown topic leaves `out` empty and writes to `err`; a topic that
// itself holds a backtick is put in double quotes instead of backticks.
TEST(Run, HelpRequestsPrintHelpAndNoEnvelope) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{}, kRootHelp, ""},
      {{"help"}, kRootHelp, ""},
      {{"-h"}, kRootHelp, ""},
      {{"--help"}, kRootHelp, ""},
      {{"--"}, kRootHelp, ""},
      {{"--api-key", "k"}, kRootHelp, ""},
      {{"help", "version"}, kVersionHelp, ""},
      {{"version", "--help"}, kVersionHelp, ""},
      {{"version", "-h"}, kVersionHelp, ""},
      {{"-h", "version"}, kVersionHelp, ""},
      {{"version", "--help", "extra"}, kVersionHelp, ""},
      {{"help", "help"}, kHelpHelp, ""},
      {{"help", "nosuch"}, "", "Unknown help topic [`nosuch`]\n" + kRootUsage},
      {{"help", "no`such", "x"}, "", "Unknown help topic [\"no`such\" `x`]\n" + kRootUsage},
  };
  for (const Case& c : cases) {
    const Output got = RunArgs(c.args);
    EXPECT_EQ(got.out, c.out) << Join(c.args);
    EXPECT_EQ(got.err, c.err) << Join(c.args);
  }
}

// Global flags may stand on either side of the command, and --help=false counts as no request for
// help. The hidden URL flag is accepted, but version has no use for the service.
TEST(Run, VersionPrintsItsRecord) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"version"},
        {"--api-key", "k", "version"},
        {"version", "--state-service-url=http://127.0.0.1:1"},
        {"version", "--help=false"}}) {
    const Output got = RunArgs(args);
    EXPECT_EQ(got.out, VersionEnvelope()) << Join(args);
    EXPECT_EQ(got.err, "") << Join(args);
  }
}

TEST(Run, CommitHashIsTheSourceRevision) {
  const char* source = std::getenv("CALMORA_SOURCE_DIR");
  // exists() accepts a file as well as a directory, so a linked worktree, where .git is a file,
  // counts as a checkout.
  if (source == nullptr || !std::filesystem::exists(std::filesystem::path(source) / ".git")) {
    GTEST_SKIP() << "not built from a git checkout";
  }
  const std::string hash = calmora::build::kCommitHash;
  // A full SHA-1 name has 40 hex digits. The length is asserted first because an empty hash would
  // pass the digit check: find_first_not_of gives npos for it.
  ASSERT_EQ(hash.size(), 40u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
}

// Flags are taken from left to right, so in "version --nosuch --help" the unknown flag ends the
// run before help is seen. After "--" the word "version" is a plain argument of the root, which
// takes none, hence the unknown command. The expected `err` is empty throughout: the envelope is
// the sole report.
TEST(Run, ErrorsEndInOneFailEnvelope) {
  // One MiB, to show that a long argument comes back in the message uncut.
  const std::string huge(1 << 20, 'z');
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"foo"}, "unknown command \"foo\" for \"calmora\""},
      {{"--version"}, "unknown flag: --version"},
      {{"version", "extra"}, "unknown command \"extra\" for \"calmora version\""},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"--api-key"}, "flag needs an argument: --api-key"},
      {{"version", "--api-key"}, "flag needs an argument: --api-key"},
      {{"version", "--help=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax"},
      {{"version", "--nosuch", "--help"}, "unknown flag: --nosuch"},
      {{"help", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{""}, "unknown command \"\" for \"calmora\""},
      {{"-"}, "unknown command \"-\" for \"calmora\""},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-="}, "unknown shorthand flag: '=' in -="},
      {{"--", "version"}, "unknown command \"version\" for \"calmora\""},
      {{"\xff\xfe"}, "unknown command \"\\xff\\xfe\" for \"calmora\""},
      {{"--\xff"}, "unknown flag: --\xff"},
      {{huge}, "unknown command \"" + huge + "\" for \"calmora\""},
      {{"version", "--api-key=" + huge, huge},
       "unknown command \"" + huge + "\" for \"calmora version\""},
  };
  for (const Case& c : cases) {
    const Output got = RunArgs(c.args);
    EXPECT_EQ(got.out, FailEnvelope(c.message)) << Join(c.args);
    EXPECT_EQ(got.err, "") << Join(c.args);
  }
}

// Spelled out instead of built with FailEnvelope, so that the escaping is held against fixed text
// and not against a helper.
TEST(Run, FailEnvelopeEscapesTheMessage) {
  EXPECT_EQ(RunArgs({"<a&b>"}).out,
            "{\n  \"status\": \"fail\",\n"
            "  \"data\": \"unknown command \\\"\\u003ca\\u0026b\\u003e\\\" for \\\"calmora\\\"\"\n"
            "}\n");
  // The flag message carries the byte 0xff raw, and since that is not valid UTF-8 the envelope
  // shows U+FFFD. An unknown command would differ: its name is quoted first, giving the characters
  // \xff.
  EXPECT_EQ(RunArgs({"--\xff"}).out,
            "{\n  \"status\": \"fail\",\n  \"data\": \"unknown flag: --\\ufffd\"\n}\n");
}

// Run builds only the subcommand a command line names; what it prints must
// be what the whole tree prints, wherever the name stands among the flags.
TEST(Run, PrintsWhatTheWholeTreePrints) {
  // Without a key the service commands fail before they would connect.
  http::testing::ScopedEnv no_key("CALMORA_API_KEY", nullptr);
  // Repeats the set-up of Run with NewTree in place of the single subcommand. The two must be kept
  // in step, or the outputs would differ for reasons other than the tree.
  const auto whole = [](const std::vector<std::string>& args) {
    calmora::Output out, err;
    config::Env env;
    env.Version = std::string(kVersion);
    env.CommitHash = calmora::build::kCommitHash;
    env.Responder = responder::New(out);
    std::unique_ptr<cmdline::Command> tree = NewTree(env);
    tree->SetOutput(out, err);
    if (Status st = tree->Execute(args); !st) (void)env.Fail(st.error());
    return Output{out.text(), err.text()};
  };
  // Names in misleading places. In "--api-key version list-regions" the word "version" is the
  // flag's value and list-regions the command; in "version list-regions" the first name is the
  // command and the second a surplus argument. Taking the wrong word would build the wrong
  // subcommand and change the output.
  std::vector<std::vector<std::string>> cases = {
      {"--help", "version", "list-regions"},
      {"-h", "list-clusters", "version"},
      {"--api-key", "version", "list-regions"},
      {"--api-key=k", "-h", "create-cluster"},
      {"--state-service-url", "list-regions", "version", "--help"},
      {"help", "create-cluster"},
      {"--", "list-regions"},
      {"nosuch", "version"},
      {"version", "list-regions"},
  };
  // Repeats the names of the subcommand table; a new subcommand is compared here once its name is
  // added.
  for (const std::string name : {"version", "create-cluster", "list-clusters", "suspend-cluster",
                                 "resume-cluster", "terminate-cluster", "list-regions"}) {
    cases.push_back({name});
    cases.push_back({name, "--help"});
    cases.push_back({"-h", name});
    cases.push_back({name, "--nosuch"});
  }
  for (const auto& args : cases) {
    const Output got = RunArgs(args);
    const Output want = whole(args);
    EXPECT_EQ(got.out, want.out) << Join(args);
    EXPECT_EQ(got.err, want.err) << Join(args);
  }
  // A sub-command's own help, not the root's, tells the name was matched.
  EXPECT_EQ(RunArgs({"-h", "version"}).out, kVersionHelp);
}

// The first "version" selects the command and the second is reported as unknown; the other 9,998
// add nothing to the message. Repeating a flag 10,000 times is no error, and the command after it
// is still found.
TEST(Run, TenThousandArgumentsGiveOneEnvelope) {
  std::vector<std::string> args(10000, "version");
  EXPECT_EQ(RunArgs(args).out, FailEnvelope("unknown command \"version\" for \"calmora version\""));
  std::vector<std::string> flags(10000, "--api-key=k");
  flags.push_back("version");
  EXPECT_EQ(RunArgs(flags).out, VersionEnvelope());
}

}  // namespace
}  // namespace calmora::cli::root
