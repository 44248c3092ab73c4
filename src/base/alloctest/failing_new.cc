/*
 * Puts malloc and free behind the global operator new and delete, so that a chosen allocation can
 * be made to fail. The throwing forms of new call Allocate, which counts down the calling thread's
 * fail_allocation before it asks for memory; the nothrow forms reach it through AllocateOrNull.
 * With CALMORA_KEEPS_OPERATOR_NEW defined, only the two variables are left and setting the counter
 * fails nothing.
 */
#include "base/alloctest/failing_new.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace calmora::alloctest {

thread_local long fail_allocation = 0;
std::atomic<int> allocations_failed{0};

}  // namespace calmora::alloctest

#ifndef CALMORA_KEEPS_OPERATOR_NEW
namespace {

using calmora::alloctest::allocations_failed;
using calmora::alloctest::fail_allocation;

void* Allocate(std::size_t size, std::size_t align) {
  // Set to 3, the counter goes to 2, 1, then 0, and the third call throws; at 0 the first test
  // stops the countdown, so later calls succeed.
  if (fail_allocation > 0 && --fail_allocation == 0) {
    allocations_failed.fetch_add(1);
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would be taken for exhausted memory below.
  size = size == 0 ? 1 : size;
  // The plain forms pass an align of 0 and so take malloc. aligned_alloc gets a size rounded up to
  // a multiple of align: 100 bytes at 64 become 128. free accepts memory from either.
  void* p = align <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateOrNull(std::size_t size, std::size_t align) noexcept {
  try {
    return Allocate(size, align);
  } catch (const std::bad_alloc&) {
    // Must catch here, as an exception leaving a noexcept function ends the process.
    return nullptr;
  }
}

// Out of line, so that no caller sees the pair of operator new and free.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t n) { return Allocate(n, 0); }
void* operator new[](std::size_t n) { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, std::size_t(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(n, std::size_t(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
#endif
