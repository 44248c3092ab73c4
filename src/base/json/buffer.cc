#include "base/json/buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace calmora::json {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kFirstStep = std::size_t{1} << 20;
constexpr std::size_t kStep = 8;

// Asks for huge pages over the whole pages inside the buffer. Only a hint:
// where the system has none to give, nothing changes.
void AdviseHugePages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

bool Prefault([[maybe_unused]] const char* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(data) + size + kPage - 1) & ~(kPage - 1);
  if (end <= begin) return true;
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
  return false;
#endif
}

void ReserveMore(std::string& text, std::size_t more) {
  if (text.capacity() - text.size() >= more) return;
  const std::size_t need = text.size() + more;
  std::string grown;
  // Room that is never written costs address space but no memory and no
  // page faults, while every growth copies the text into fresh pages: so
  // the steps are large, and smaller only where the large one is refused.
  try {
    grown.reserve(std::max({need, text.capacity() * kStep, kFirstStep}));
  } catch (const std::exception&) {
    grown.reserve(std::max(need, text.capacity() * 2));
  }
  // Advised before the copy of the old text touches the new buffer, so
  // that the copy already lands on huge pages.
  AdviseHugePages(grown.data(), grown.capacity());
  grown.append(text);
  text.swap(grown);
}

}  // namespace calmora::json
