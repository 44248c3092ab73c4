#include "graph/publicclient/fragments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "graph/publicclient/operations.h"

namespace calmora::graph::publicclient {
namespace {

using ::testing::HasSubstr;

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The names of the fragments a document defines, in order.
std::vector<std::string> Definitions(const std::string& doc) {
  static const std::regex def(R"(fragment (\w+) on)");
  std::vector<std::string> names;
  for (std::sregex_iterator it(doc.begin(), doc.end(), def), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  return names;
}

// Every spread in `doc` of a registered name is defined exactly once.
void ExpectClosed(const FragmentExpander& e, const std::string& doc) {
  static const std::regex spread(R"(\.\.\.(\w+))");
  for (std::sregex_iterator it(doc.begin(), doc.end(), spread), end; it != end; ++it) {
    const std::string name = (*it)[1];
    if (e.Find(name) == nullptr) continue;
    EXPECT_EQ(Count(doc, "fragment " + name + " "), 1u) << name << " in\n" << doc;
  }
}

TEST(StripIndentTest, RemovesTheCommonMargin) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a\n b", "a\n b"},
      {"    a\n      b\n    c", "a\n  b\nc"},
      {"\n\tquery {\n\t\tx\n\t}\n\t", "\nquery {\n\tx\n}\n"},
      // Whitespace-only lines are emptied and do not count for the margin.
      {"  a\n \t \n  b", "a\n\nb"},
      // Blanks and tabs are not mixed up: nothing is common here.
      {"  a\n\tb", "  a\n\tb"},
      {"\t  a\n\t b", " a\nb"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StripIndent(in), want) << in;
}

TEST(FragmentExpanderTest, ExpandAddsWhatIsSpreadOnce) {
  FragmentExpander e = NewFragmentExpander();
  e.Register("cellFields", "fragment cellFields on Cell { cellID }");
  e.Register("userFields", "fragment userFields on User { userID }");

  EXPECT_EQ(e.Expand("  query { cells { ...cellFields } }"),
            "fragment cellFields on Cell { cellID }query { cells { ...cellFields } }");
  // Already defined: no second definition.
  const std::string own = "fragment cellFields on Cell { name } query { c { ...cellFields } }";
  EXPECT_EQ(e.Expand(own), own);
  // Unregistered spreads and documents without spreads come back as they are.
  EXPECT_EQ(e.Expand("query { x { ...otherFields } }"), "query { x { ...otherFields } }");
  EXPECT_EQ(e.Expand("\n    query {\n        version\n    }"), "\nquery {\n    version\n}");
}

TEST(FragmentExpanderTest, LaterRegistrationsCompleteEarlierOnes) {
  FragmentExpander e = NewFragmentExpander();
  e.Register("outerFields", "fragment outerFields on A { inner { ...innerFields } }");
  e.Register("innerFields", "fragment innerFields on B { leaf { ...leafFields } }");
  e.Register("leafFields", "fragment leafFields on C { x }");
  EXPECT_EQ(Definitions(*e.Find("outerFields")),
            (std::vector<std::string>{"leafFields", "innerFields", "outerFields"}));
  const std::string doc = e.Expand("query { a { ...outerFields } }");
  EXPECT_EQ(Definitions(doc),
            (std::vector<std::string>{"leafFields", "innerFields", "outerFields"}));
  ExpectClosed(e, doc);

  // Replacing a fragment leaves the texts that carry its earlier form alone.
  e.Register("leafFields", "fragment leafFields on C { y }");
  EXPECT_THAT(*e.Find("outerFields"), HasSubstr("fragment leafFields on C { x }"));
  EXPECT_EQ(e.Expand("query { ...leafFields }"),
            "fragment leafFields on C { y }query { ...leafFields }");
}

// Spreads and definitions are found as substrings, not parsed: a name that
// begins another matches it. Neither fragment set of the program has such
// names; the fuzz target checks this rule, so it is pinned here.
TEST(FragmentExpanderTest, NamesMatchAsSubstrings) {
  FragmentExpander e = NewFragmentExpander();
  e.Register("ab", "fragment ab on T { x }");
  // "fragment ab" already holds "fragment a": a is taken as defined.
  e.Register("B", "fragment B on T { ...ab }");
  e.Register("a", "fragment a on T { y }");
  EXPECT_EQ(*e.Find("B"), "fragment ab on T { x }fragment B on T { ...ab }");
  EXPECT_EQ(e.Expand("{ ...B ...a }"),
            "fragment ab on T { x }fragment B on T { ...ab }{ ...B ...a }");
  // "...ab" spreads a as well.
  EXPECT_EQ(e.Expand("{ ...ab }"), "fragment ab on T { x }fragment a on T { y }{ ...ab }");
}

TEST(FragmentExpanderDeathTest, WrongTextStopsTheProgram) {
  FragmentExpander e = NewFragmentExpander();
  EXPECT_DEATH(e.Register("cellFields", "fragment cellField on Cell { x }"),
               "fragment cellFields is not a graphql fragment, got: `fragment cellField on Cell "
               "\\{ x \\}`");
}

TEST(DefaultFragmentExpanderTest, DocumentsComeOutClosed) {
  const FragmentExpander& e = DefaultFragmentExpander();
  for (const Operation* op : {&kOrganizations, &kClusters, &kCluster, &kClusterCreate,
                              &kClusterTerminate, &kClusterPause, &kClusterResume}) {
    ExpectClosed(e, e.Expand(op->document));
  }
  const std::vector<std::string> orgs = Definitions(e.Expand(kOrganizations.document));
  EXPECT_EQ(
      std::set<std::string>(orgs.begin(), orgs.end()),
      (std::set<std::string>{"organizationFields", "userFields", "projectFields", "clusterFields",
                             "cellFields", "clusterInfoFields", "clusterReportFields",
                             "versionFields", "subscriptionFields", "invitationFields"}));
  EXPECT_EQ(orgs.size(), 10u);
}

TEST(DefaultFragmentExpanderTest, BillingAccountFieldsIsRegisteredTwice) {
  const FragmentExpander& e = DefaultFragmentExpander();
  const std::string direct = e.Expand("query { b { ...billingAccountFields } }");
  EXPECT_THAT(direct, ::testing::Not(HasSubstr("instruments")));
  EXPECT_EQ(Definitions(direct), (std::vector<std::string>{"billingAccountFields"}));

  const std::string via_org = e.Expand("query { o { ...organizationBillingFields } }");
  EXPECT_THAT(via_org, HasSubstr("instruments {\n        ...instrumentFields\n    }"));
  EXPECT_EQ(Definitions(via_org),
            (std::vector<std::string>{"instrumentFields", "billingAccountFields",
                                      "organizationBillingFields"}));
}

}  // namespace
}  // namespace calmora::graph::publicclient
