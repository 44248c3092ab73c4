/*
 * Builds a small command tree, checks the order in which walk visits it, then uses walk again to
 * inspect the help flag that OverrideHelp put on each command.
 */
#include "cli/pflag/overridehelp.h"

#include <gtest/gtest.h>

namespace calmora::cli::pflag {
namespace {

// Siblings are added out of order, zed and beta each before alpha, so an ascending visit cannot
// come from insertion order. The name alpha occurs on two levels, which only CommandPath tells
// apart.
std::unique_ptr<cmdline::Command> Tree() {
  auto root = std::make_unique<cmdline::Command>("app");
  auto b = std::make_unique<cmdline::Command>("beta");
  b->AddCommand(std::make_unique<cmdline::Command>("zed"),
                std::make_unique<cmdline::Command>("alpha"));
  root->AddCommand(std::move(b), std::make_unique<cmdline::Command>("alpha"));
  return root;
}

TEST(Walk, PreOrderByAscendingName) {
  auto root = Tree();
  std::vector<std::string> seen;
  walk(*root, [&](cmdline::Command& c) { seen.push_back(c.CommandPath()); });
  EXPECT_EQ(seen, (std::vector<std::string>{"app", "app alpha", "app beta", "app beta alpha",
                                            "app beta zed"}));
}

TEST(OverrideHelp, EveryCommandGetsItsOwnHelpFlag) {
  auto root = Tree();
  OverrideHelp(*root);
  int count = 0;
  walk(*root, [&](cmdline::Command& c) {
    ++count;
    const cmdline::Flag* f = c.Flags().Lookup("help");
    ASSERT_NE(f, nullptr) << c.CommandPath();
    EXPECT_EQ(f->shorthand, "h");
    EXPECT_TRUE(f->IsBool());
    EXPECT_EQ(f->def_value, "false");
    EXPECT_EQ(f->usage, "Help information for the \"" + c.Name() + "\" command");
  });
  // The checks sit inside the callback, so this count shows that they were reached for the whole
  // tree: the root, its two children and beta's two.
  EXPECT_EQ(count, 5);
}

}  // namespace
}  // namespace calmora::cli::pflag
