/*
 * Pins the exact help text, newlines included, along with the plural forms and the portal hint.
 * The composition cases extend one const base, so the first call of a chain takes the copying
 * overload and later calls the moving one. A separate test checks that a base still reads the same
 * after others have been built from it.
 */
#include "cli/util/description.h"

#include <gtest/gtest.h>

#include "cli/util/constant.h"

namespace calmora::cli::util {
namespace {

TEST(Description, Composition) {
  const Description base;
  struct Case {
    const char* what;
    Description d;
    std::string want;
  } cases[] = {
      {"empty", base, ""},
      {"title only", base.Title("T"), "T"},
      {"no title starts with the first paragraph", base.Paragraph("P1").Paragraph("P2"),
       "P1\n\nP2"},
      {"empty paragraph keeps its block", base.Title("T").Paragraph("").Paragraph("P"),
       "T\n\n\n\nP"},
      {"formatted paragraph", base.Paragraphf("set {} to {}", "KEY", 3), "set KEY to 3"},
      {"one plain example", base.Title("T").Example("app run"), "T\n\nExample:\n  app run"},
      {"plain examples stand on consecutive lines", base.Example("app a").Example("app b"),
       "Examples:\n  app a\n  app b"},
      {"explanations and multi-line bodies stand apart",
       base.Title("T")
           .Example("app list")
           .Example("app list --all", "lists all")
           .Example("app create \\\n\t--name x"),
       "T\n\nExamples:\n  app list\n\n  # lists all\n  app list --all\n\n"
       "  app create \\\n\t--name x"},
      {"first example with explanation leaves an empty line after the heading",
       base.Paragraph("P").Example("app x", "does x"), "P\n\nExample:\n\n  # does x\n  app x"},
  };
  // The label names the failing row, since the whole table shares this assertion.
  for (const Case& c : cases) EXPECT_EQ(c.d.String(), c.want) << c.what;
}

// The base is a named const, so a and b each start from a copy. Title on b replaces "T" with "U"
// but keeps paragraph "P".
TEST(Description, BuildersLeaveTheReceiverUnchanged) {
  const Description base = Description().Title("T").Paragraph("P");
  const Description a = base.Paragraph("A").Example("app a");
  const Description b = base.Title("U").Example("app b", "b");
  EXPECT_EQ(base.String(), "T\n\nP");
  EXPECT_EQ(a.String(), "T\n\nP\n\nA\n\nExample:\n  app a");
  EXPECT_EQ(b.String(), "U\n\nP\n\nExample:\n\n  # b\n  app b");
}

TEST(Pluralize, OnlyOneIsSingular) {
  EXPECT_EQ(Pluralize("Example", 1), "Example");
  EXPECT_EQ(Pluralize("Example", 0), "Examples");
  EXPECT_EQ(Pluralize("Example", 2), "Examples");
  // The singular needs a count of exactly 1; a magnitude of 1 is not enough.
  EXPECT_EQ(Pluralize("cluster", -1), "clusters");
}

TEST(Constant, PortalHintQuotesThePortal) {
  EXPECT_EQ(ConsiderVisitingPortal(),
            "consider visiting portal " + std::string(PortalURL) + " to generate a new API Key");
  // The portal is a build setting, so only its scheme is fixed here.
  EXPECT_TRUE(PortalURL.starts_with("https://"));
}

}  // namespace
}  // namespace calmora::cli::util
