/*
 * Checks FormatSpan at its unit boundaries, with fractions, zero and negative spans.
 */
#include "trace/span.h"

#include <gtest/gtest.h>

#include <limits>

namespace calmora::trace {
namespace {

using std::chrono::nanoseconds;

TEST(FormatSpanTest, Forms) {
  // The last case is -2^63 ns, whose magnitude has no signed 64-bit form; its 9223372036.854775808
  // s split into 2562047h, 47m and 16.854775808s.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1'000, "1µs"},
      {1'500, "1.5µs"},
      {250'000'000, "250ms"},
      {1'000'000'001, "1.000000001s"},
      {90'500'000'000, "1m30.5s"},
      {3'600'000'000'000, "1h0m0s"},
      {3'725'000'000'000, "1h2m5s"},
      {-1'500'000, "-1.5ms"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& [ns, want] : cases) EXPECT_EQ(FormatSpan(nanoseconds(ns)), want) << ns;
}

}  // namespace
}  // namespace calmora::trace
