// For tests: what the heap holds, to check that a long text is let go of.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace calmora::test_support {

// The bytes the heap holds, by the allocator's own figures; nullopt where
// they do not follow this program's allocations (a sanitizer's allocator),
// as a probe of 1 MiB shows.
inline std::optional<std::size_t> HeapHeld() {
  const auto held = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  constexpr std::size_t kProbe = std::size_t{1} << 20;
  const std::size_t before = held();
  auto probe = std::make_unique<char[]>(kProbe);
  probe[0] = 1;
  const std::size_t with = held();
  if (with < before + kProbe) return std::nullopt;
  return with - kProbe;
}

}  // namespace calmora::test_support
