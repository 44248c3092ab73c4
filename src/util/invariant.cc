/*
 * Keeps the one global hook pointer that Invariant calls through, and lets callers swap it.
 */
#include "util/invariant.h"

namespace calmora::util {

void ProdInvariant(bool, fmt::string_view, fmt::format_args) {}

namespace internal {
// Must not be null, because Invariant calls it without a check.
InvariantHook invariant_hook = ProdInvariant;
}  // namespace internal

InvariantHook SetInvariantHook(InvariantHook hook) {
  return std::exchange(internal::invariant_hook, hook);
}

}  // namespace calmora::util
