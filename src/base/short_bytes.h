// Short runs of bytes (member names, keys, line breaks: mostly under 17
// bytes) compared and copied inline, as a first and a last word that
// overlap, where a call to memcmp or memcpy would cost more than the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace calmora::bytes {

template <typename W>
W Word(const char* p) {
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The n bytes at p and q are equal.
inline bool Equal(const char* p, const char* q, std::size_t n) {
  if (n > 16) return std::memcmp(p, q, n) == 0;
  // The first and the last word cover all n when sizeof(W) <= n <= 2 * sizeof(W).
  if (n >= 8) {
    return ((Word<std::uint64_t>(p) ^ Word<std::uint64_t>(q)) |
            (Word<std::uint64_t>(p + n - 8) ^ Word<std::uint64_t>(q + n - 8))) == 0;
  }
  if (n >= 4) {
    return ((Word<std::uint32_t>(p) ^ Word<std::uint32_t>(q)) |
            (Word<std::uint32_t>(p + n - 4) ^ Word<std::uint32_t>(q + n - 4))) == 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// a and b hold the same bytes.
inline bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Equal(a.data(), b.data(), a.size());
}

// Copies the n bytes at s to d and returns their end. With n == 0 neither
// pointer is used, so an empty view's may be null.
inline char* Copy(char* d, const char* s, std::size_t n) {
  if (n > 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    const std::uint64_t first = Word<std::uint64_t>(s), last = Word<std::uint64_t>(s + n - 8);
    std::memcpy(d, &first, 8);
    std::memcpy(d + n - 8, &last, 8);
  } else if (n >= 4) {
    const std::uint32_t first = Word<std::uint32_t>(s), last = Word<std::uint32_t>(s + n - 4);
    std::memcpy(d, &first, 4);
    std::memcpy(d + n - 4, &last, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  }
  return d + n;
}

}  // namespace calmora::bytes
