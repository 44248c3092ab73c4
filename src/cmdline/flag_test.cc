/*
 * Exercises FlagSet from outside, through literal command lines and exact expected texts. The
 * parsing tests declare their flags through Parsed, parse, and then look at the bound variables,
 * the positional arguments or the error; the listing tests compare the whole help text, spaces
 * included. Each table case gets a new Parsed, since values and changed marks would otherwise leak
 * from one case into the next. CountValue stands for the values a caller writes itself, covering
 * the path that the built-in text and boolean kinds do not take.
 */
#include "cmdline/flag.h"

#include <gtest/gtest.h>

#include <charconv>

#include "cmdline/testing.h"

namespace calmora::cmdline {
namespace {

// A value with its own type word, a parser that can refuse, and a String
// that reads "0" at its zero.
class CountValue : public Value {
 public:
  explicit CountValue(int start) : n_(start) {}
  Status Set(std::string_view s) override {
    int n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // Both checks are needed: from_chars accepts the leading digits of "7x" and reports success,
    // and only the end pointer shows the leftover. Empty or overflowing input fails through ec. n_
    // is written after the checks, so a refused text leaves the old count.
    if (ec != std::errc() || p != s.data() + s.size()) return Fail("not a count");
    n_ = n;
    return Ok();
  }
  std::string String() const override { return std::to_string(n_); }
  std::string Type() const override { return "COUNT"; }
  int n() const { return n_; }

 private:
  int n_;
};

// The flags in set point at the other members of this same object. Moving a Parsed would leave
// them pointing at the old one, so tests build it in place.
struct Parsed {
  std::string output = "text";
  std::string name;
  bool verbose = false;
  bool all = false;
  CountValue count{0};
  FlagSet set;

  Parsed() {
    set.String(output, "output", "o", "text", "output format");
    set.String(name, "name", "", "", "a name");
    set.Bool(verbose, "verbose", "v", false, "more detail");
    set.Bool(all, "all", "a", false, "everything");
    set.Var(count, "count", "", "how many");
  }
};

using testing_args::Join;

// The positional column holds the Join form, in which "-" and "" read "<-><>". Repeated flags are
// applied in order, so "--verbose" followed by "--verbose=F" ends as false.
TEST(FlagSetParse, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    std::string output, name;
    bool verbose, all;
    int count;
    std::string positional;
  } cases[] = {
      {{"--output=json"}, "json", "", false, false, 0, ""},
      {{"--output", "json"}, "json", "", false, false, 0, ""},
      {{"-o", "json"}, "json", "", false, false, 0, ""},
      {{"-ojson"}, "json", "", false, false, 0, ""},
      {{"-o=json"}, "json", "", false, false, 0, ""},
      {{"-o", "-v"}, "-v", "", false, false, 0, ""},  // a required value is taken as it is
      {{"--output="}, "", "", false, false, 0, ""},
      {{"-va"}, "text", "", true, true, 0, ""},
      {{"-vao", "x"}, "x", "", true, true, 0, ""},
      {{"-vaox"}, "x", "", true, true, 0, ""},
      {{"--verbose=false", "-a=true"}, "text", "", false, true, 0, ""},
      {{"--verbose", "--verbose=F"}, "text", "", false, false, 0, ""},
      {{"--count", "7", "--name", "n"}, "text", "n", false, false, 7, ""},
      {{"a", "--verbose", "b"}, "text", "", true, false, 0, "<a><b>"},
      {{"-", ""}, "text", "", false, false, 0, "<-><>"},
      {{"--", "--output", "x", "-v"}, "text", "", false, false, 0, "<--output><x><-v>"},
      {{"--name", "--"}, "text", "--", false, false, 0, ""},
      {{"--name=a=b"}, "text", "a=b", false, false, 0, ""},
  };
  for (const Case& c : cases) {
    Parsed p;
    Status st = p.set.Parse(c.args);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a successful Status.
    ASSERT_TRUE(st) << Join(c.args) << ": " << st.error().Text();
    EXPECT_EQ(p.output, c.output) << Join(c.args);
    EXPECT_EQ(p.name, c.name) << Join(c.args);
    EXPECT_EQ(p.verbose, c.verbose) << Join(c.args);
    EXPECT_EQ(p.all, c.all) << Join(c.args);
    EXPECT_EQ(p.count.n(), c.count) << Join(c.args);
    EXPECT_EQ(Join(p.set.Args()), c.positional) << Join(c.args);
  }
}

// A flag counts as given when the line names it, whatever value it gets;
// the default alone never does.
TEST(FlagSetParse, ChangedTellsGivenFromDefault) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"--output=text"}, "<output>"},
      {{"--verbose=false"}, "<verbose>"},
      {{"-va"}, "<all><verbose>"},
      {{"--count", "0", "x"}, "<count>"},
      {{"--", "--output", "x"}, ""},
  };
  for (const auto& [args, want] : cases) {
    Parsed p;
    ASSERT_TRUE(p.set.Parse(args)) << Join(args);
    std::string given;
    // The names are asked in this fixed order, not in the order given, which is why "-va" is
    // expected as "<all><verbose>".
    for (const char* name : {"all", "count", "name", "output", "verbose"}) {
      if (p.set.Changed(name)) given += std::string("<") + name + ">";
    }
    EXPECT_EQ(given, want) << Join(args);
  }
  Parsed p;
  // The statement runs in a child process and the pattern is matched against its stderr, so this
  // also pins the text printed before the abort.
  EXPECT_DEATH((void)p.set.Changed("outptu"), "no flag outptu to ask about");
}

// Shorthands are read byte by byte. In the two-byte case the lookup fails on 0xC3 alone, which is
// quoted as the character with that code, itself two bytes in UTF-8, while the group after "in -"
// is repeated as typed.
TEST(FlagSetParse, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--nosuch"}, "unknown flag: --nosuch"},
      {{"--nosuch=1"}, "unknown flag: --nosuch"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "unknown shorthand flag: 'x' in -vx"},
      {{"-="}, "unknown shorthand flag: '=' in -="},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9"},
      {{"--output"}, "flag needs an argument: --output"},
      {{"-o"}, "flag needs an argument: 'o' in -o"},
      {{"-vo"}, "flag needs an argument: 'o' in -vo"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--verbose=maybe"},
       "invalid argument \"maybe\" for \"-v, --verbose\" flag: strconv.ParseBool: parsing "
       "\"maybe\": invalid syntax"},
      {{"-v=\"\n"},
       "invalid argument \"\\\"\\n\" for \"-v, --verbose\" flag: strconv.ParseBool: parsing "
       "\"\\\"\\n\": invalid syntax"},
      {{"--count", "x"}, "invalid argument \"x\" for \"--count\" flag: not a count"},
      // The first error stops the parse.
      {{"--nosuch", "--output"}, "unknown flag: --nosuch"},
  };
  for (const Case& c : cases) {
    Parsed p;
    Status st = p.set.Parse(c.args);
    ASSERT_FALSE(st) << Join(c.args);
    EXPECT_EQ(st.error().Text(), c.want) << Join(c.args);
  }
}

// In "-vh" the v is handled first, so the signal must also come from the middle of a group. The
// check uses Is rather than the message text.
TEST(FlagSetParse, UndeclaredHelpIsTheHelpSignal) {
  for (std::string arg : {"--help", "-h", "-vh"}) {
    Parsed p;
    // The temporary vector lives until the end of this statement, which is enough: Parse copies
    // positional arguments, and the Status is all that is used afterwards.
    Status st = p.set.Parse(std::vector<std::string>{arg});
    ASSERT_FALSE(st) << arg;
    EXPECT_TRUE(st.error().Is(ErrHelp())) << arg;
  }
}

TEST(FlagSetParse, ManyAndHugeArguments) {
  std::vector<std::string> args;
  // Odd indexes give "-v" and even ones "word", hence the 5000 positional arguments expected
  // below. The two long values then go in by both routes, inline after '=' and as a separate
  // argument.
  for (int i = 0; i < 10000; ++i) args.push_back(i % 2 ? "-v" : "word");
  const std::string huge(1 << 20, 'x');
  args.push_back("--name=" + huge);
  args.push_back("--output");
  args.push_back(huge);
  Parsed p;
  ASSERT_TRUE(p.set.Parse(args));
  EXPECT_EQ(p.set.Args().size(), 5000u);
  EXPECT_EQ(p.name, huge);
  EXPECT_EQ(p.output, huge);
}

// Flags are declared out of order and must come out sorted by name. The widest prefixes, such as "
// -w, --workers COUNT", have 21 characters, so each usage text starts after 24.
TEST(FlagUsages, ColumnsDefaultsAndHiddenFlags) {
  std::string s1, s2, s3;
  bool b1 = false, b2 = true;
  FlagSet set;
  set.String(s1, "zone", "z", "", "where it runs");
  set.String(s2, "format", "", "text", "output \"format\"");
  // Hiding works through the returned reference after the declaration, because the listing reads
  // the mark only when it is built.
  set.String(s3, "secret", "", "", "never shown").hidden = true;
  set.Bool(b1, "dry-run", "", false, "change nothing");
  set.Bool(b2, "color", "c", true, "use colours");
  CountValue retries(0), workers(3);
  set.Var(retries, "retries", "", "zero count shows no default");
  set.Var(workers, "workers", "w", "three workers");
  EXPECT_EQ(set.FlagUsages(),
            "  -c, --color           use colours (default true)\n"
            "      --dry-run         change nothing\n"
            "      --format string   output \"format\" (default \"text\")\n"
            "      --retries COUNT   zero count shows no default\n"
            "  -w, --workers COUNT   three workers (default 3)\n"
            "  -z, --zone string     where it runs\n");
  EXPECT_TRUE(set.HasAvailableFlags());

  FlagSet hidden_only;
  hidden_only.String(s3, "secret", "", "", "x").hidden = true;
  EXPECT_FALSE(hidden_only.HasAvailableFlags());
  EXPECT_EQ(hidden_only.FlagUsages(), "");
}

// The default is stored raw and escaped only for the listing, so the tab and the quote show as \t
// and \".
TEST(FlagUsages, DefaultQuotedWithEscapes) {
  std::string s;
  FlagSet set;
  set.String(s, "sep", "", "a\tb\"", "separator");
  EXPECT_EQ(set.FlagUsages(), "      --sep string   separator (default \"a\\tb\\\"\")\n");
}

TEST(FlagSet, InheritedFlagKeepsIdentityAndFirstNameWins) {
  std::string a, b;
  FlagSet parent, child;
  Flag& inherited = parent.String(a, "key", "k", "", "from parent");
  child.String(b, "key", "", "", "own");
  // The child already has its own "key", so the parent's flag is left out as a whole, and its
  // shorthand k stays unknown to the child.
  child.AddFlag(parent.flags().at("key"));
  EXPECT_EQ(child.Lookup("key")->usage, "own");
  EXPECT_EQ(child.LookupShorthand('k'), nullptr);

  FlagSet other;
  // Both sets now share one Flag, so parsing through other writes the parent's variable and is
  // visible through the reference the parent returned.
  other.AddFlag(parent.flags().at("key"));
  ASSERT_TRUE(other.Parse(std::vector<std::string>{"-k", "v"}));
  EXPECT_EQ(a, "v");
  EXPECT_TRUE(inherited.changed);
}

}  // namespace
}  // namespace calmora::cmdline
