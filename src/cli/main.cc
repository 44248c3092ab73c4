#include <calmora/build_info.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/root/entry.h"
#include "cli/root/scrub.h"
#include "util/invariant/invariant.h"

int main(int argc, char** argv) {
  calmora::util::Invariant(calmora::build::kCommitHash[0] != '\0', "missing CommitHash");
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  calmora::cli::root::ScrubAPIKeyArgs(argc, argv);
  calmora::cli::root::Run(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return 0;
}
