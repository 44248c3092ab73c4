// The program's assertion hook. Code states what must hold with
// Invariant(condition, format, args...); what happens when it does not is up
// to the hook installed. The hook the program ships with ignores every
// report, so a broken invariant never stops a user's run.
#pragma once

#include <fmt/core.h>

#include <utility>

namespace calmora::util {

// Receives the condition and the unformatted message; formatting is left to
// the hook, so the shipped one costs nothing.
using InvariantHook = void (*)(bool condition, fmt::string_view format, fmt::format_args args);

// The hook the program is built with: does nothing, whatever the condition.
void ProdInvariant(bool condition, fmt::string_view format, fmt::format_args args);

// Replaces the hook (debug builds and tests install a checking one) and
// returns the previous one.
InvariantHook SetInvariantHook(InvariantHook hook);

namespace internal {
extern InvariantHook invariant_hook;
}  // namespace internal

template <typename... Args>
void Invariant(bool condition, fmt::format_string<Args...> format, Args&&... args) {
  internal::invariant_hook(condition, format, fmt::make_format_args(args...));
}

}  // namespace calmora::util
