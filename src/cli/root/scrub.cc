#include "cli/root/scrub.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace calmora::cli::root {

namespace {

void Blank(char* s) {
  for (; *s != '\0'; ++s) *s = 'x';
}

// Where `arg` holds a value of one of `names` ("--NAME=VALUE", or the next
// word after "--NAME"), that value is added to `values`.
void FindValues(int argc, char** argv, int i, std::span<const std::string_view> names,
                std::vector<char*>& values) {
  const std::string_view arg = argv[i];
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

// The user information of a URL: from after "//" (or the start, without
// one) to the last "@", which hides too much rather than too little when
// the text is no URL ("http://u:p#w@host", an "@" in the path).
void BlankUserInfo(char* url) {
  const std::string_view text = url;
  const std::size_t slashes = text.find("//");
  const std::size_t from = slashes == std::string_view::npos ? 0 : slashes + 2;
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || at < from) return;
  std::memset(url + from, 'x', at - from);
}

}  // namespace

void ScrubSecretArgs(int argc, char** argv, std::span<const std::string_view> names,
                     std::span<const std::string_view> url_names) {
  // First find every value, then blank them: a blanked value must not hide a
  // flag word that follows it ("--api-key --api-key K" blanks both words).
  std::vector<char*> values, urls;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr || !std::string_view(argv[i]).starts_with("--")) continue;
    FindValues(argc, argv, i, names, values);
    FindValues(argc, argv, i, url_names, urls);
  }
  for (char* u : urls) BlankUserInfo(u);
  for (char* v : values) Blank(v);
}

}  // namespace calmora::cli::root
