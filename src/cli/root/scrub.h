// Hides the values of secret flags in the process's own argument memory, so
// that process listings show them for as short a time as possible. Call it
// once the arguments have been copied.
#pragma once

#include <span>
#include <string_view>

namespace calmora::cli::root {

// The flags whose values are secrets, without their leading "--". None of
// them has a shorthand, and the command-line parser knows no abbreviations,
// so "--NAME VALUE" and "--NAME=VALUE" are the only ways to give them.
inline constexpr std::string_view kSecretFlags[] = {"api-key", "cluster-password"};

// The flags whose values are URLs that may carry a user and password: only
// that part of the value is hidden, the rest stays readable.
inline constexpr std::string_view kSecretURLFlags[] = {"state-service-url"};

// Overwrites, in place, every byte of each value of the flags `names` in
// argv[1..argc): "--NAME=VALUE" and the word after "--NAME". The words are
// judged as they were given, and "--" does not stop the search: the scrubber
// cannot know which words are the values of other flags (a "--" after
// "--cluster-name" is that flag's value, not the end of the flags), so it
// errs on the side of hiding a word too many. For the flags `url_names`,
// the same words lose only their user information: everything between
// "//" and the last "@".
void ScrubSecretArgs(int argc, char** argv, std::span<const std::string_view> names = kSecretFlags,
                     std::span<const std::string_view> url_names = kSecretURLFlags);

}  // namespace calmora::cli::root
