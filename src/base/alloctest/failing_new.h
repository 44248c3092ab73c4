// Allocations that fail on demand, for test programs that link this unit
// (it replaces the global operator new and delete): once a thread sets its
// `fail_allocation` to n, its nth allocation from then on throws
// std::bad_alloc (or, for the nothrow forms, returns null), and only that
// one; `allocations_failed` counts them. The sanitizer runtimes that clang
// links in define operator new themselves, and there it cannot be
// replaced: those builds go without (kCanFailAllocations is false).
#pragma once

#include <atomic>

#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CALMORA_KEEPS_OPERATOR_NEW 1
#endif
#endif

namespace calmora::alloctest {

#ifdef CALMORA_KEEPS_OPERATOR_NEW
inline constexpr bool kCanFailAllocations = false;
#else
inline constexpr bool kCanFailAllocations = true;
#endif

extern thread_local long fail_allocation;
extern std::atomic<int> allocations_failed;

}  // namespace calmora::alloctest
