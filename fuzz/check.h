// The fuzz targets' own assertion: a property that fails stops the process
// so the fuzzer records the input, in every build type.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace calmora::fuzz {

inline void Check(bool ok, std::string_view what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace calmora::fuzz
