#include "cli/root/scrub.h"

#include <cstring>
#include <vector>

namespace calmora::cli::root {

namespace {

void Blank(char* s) {
  for (; *s != '\0'; ++s) *s = 'x';
}

}  // namespace

void ScrubSecretArgs(int argc, char** argv, std::span<const std::string_view> names) {
  // First find every value, then blank them: a blanked value must not hide a
  // flag word that follows it ("--api-key --api-key K" blanks both words).
  std::vector<char*> values;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    if (!arg.starts_with("--")) continue;
    for (std::string_view name : names) {
      const std::string_view rest = arg.substr(2);
      if (!rest.starts_with(name)) continue;
      if (rest.size() == name.size()) {
        if (i + 1 < argc && argv[i + 1] != nullptr) values.push_back(argv[i + 1]);
      } else if (rest[name.size()] == '=') {
        values.push_back(argv[i] + 2 + name.size() + 1);
      }
    }
  }
  for (char* v : values) Blank(v);
}

}  // namespace calmora::cli::root
