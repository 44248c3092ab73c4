#include "cli/root/scrub.h"

#include <cstring>

namespace calmora::cli::root {

namespace {
constexpr char kFlag[] = "--api-key";
constexpr std::size_t kFlagLen = sizeof(kFlag) - 1;

void Blank(char* s) {
  for (; *s != '\0'; ++s) *s = 'x';
}
}  // namespace

void ScrubAPIKeyArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg == nullptr) continue;
    if (std::strcmp(arg, "--") == 0) return;
    if (std::strncmp(arg, kFlag, kFlagLen) != 0) continue;
    if (arg[kFlagLen] == '=') {
      Blank(arg + kFlagLen + 1);
    } else if (arg[kFlagLen] == '\0' && i + 1 < argc && argv[i + 1] != nullptr) {
      Blank(argv[++i]);
    }
  }
}

}  // namespace calmora::cli::root
