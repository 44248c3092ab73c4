/*
 * Checks that the cached size texts match freshly formatted ones, whatever order the values come
 * in. Three threads walk the same sequence from different starting points, and each compares every
 * result with Want. Mismatches go into one list per thread and are asserted only after the joins.
 */
#include "cluster/size/text.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace calmora::cluster::size {
namespace {

// What the size text must be, from the general formatter.
std::string Want(std::int64_t m) {
  // Divides in single precision like the code under test; a double could round to different
  // digits.
  const float units = static_cast<float>(m) / 1000.0f;
  return units < 0.5f ? fmt::format("{:.2f}", units) : fmt::format("{:.1f}", units);
}

// Repeats, alternations and returns to an earlier value must each give the
// value's own text, in every thread at once.
TEST(SizeTextTest, RepeatedAndAlternatingValues) {
  // 499 and 500 straddle the change of precision: 0.499 prints as "0.50" with two decimals, 500 as
  // "0.5" with one. The extremes give the longest texts.
  const std::vector<std::int64_t> sequence = {1000,
                                              1000,
                                              250,
                                              1000,
                                              250,
                                              250,
                                              0,
                                              0,
                                              -250,
                                              499,
                                              500,
                                              499,
                                              std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::min(),
                                              1000};
  // Each thread writes only to its own vector, so no lock is needed.
  auto run = [&](std::size_t start, std::vector<std::string>& mismatches) {
    for (int round = 0; round < 200; ++round) {
      for (std::size_t i = 0; i < sequence.size(); ++i) {
        const std::int64_t m = sequence[(start + i) % sequence.size()];
        const std::string got = MilliUnitsToString(m);
        if (got != Want(m)) mismatches.push_back(std::to_string(m) + " gave " + got);
      }
    }
  };
  std::vector<std::string> a, b, c;
  std::thread t1(run, 0, std::ref(a));
  std::thread t2(run, 5, std::ref(b));
  run(3, c);
  t1.join();
  t2.join();
  // The streamed part runs only on failure, so front() is not called on an empty list.
  for (const auto* list : {&a, &b, &c}) EXPECT_TRUE(list->empty()) << list->front();
}

}  // namespace
}  // namespace calmora::cluster::size
