/*
 * Checks that an amount takes its kind from whichever metric type it is built with, and that the
 * empty-entry error is recognised by identity, also when wrapped.
 */
#include "graph/book_amount.h"

#include <gtest/gtest.h>

namespace calmora::graph {
namespace {

namespace umk = graph::usagemetrickind;

TEST(NewAmountTest, TakesTheMetricOfAnyMetric) {
  EXPECT_EQ(NewAmount(12, umk::StorageBytes), (graph::BookAmount{12, umk::StorageBytes}));
  EXPECT_EQ(NewAmount(-3, graph::metric::ComputeUsage(umk::ComputeMicroHour.Int())),
            (graph::BookAmount{-3, umk::ComputeMicroHour}));
  EXPECT_EQ(NewAmount(1000, umk::ComputeMicroHour).String(), "1000 ComputeMicroHour");
}

TEST(ErrEntryEmptyTest, IsASentinel) {
  EXPECT_EQ(ErrEntryEmpty().Text(), "book entry has no balance changes");
  EXPECT_TRUE(Error::Wrap("posting", ErrEntryEmpty()).Is(ErrEntryEmpty()));
  // A separately built error with the same text must not match the sentinel.
  EXPECT_FALSE(Error("book entry has no balance changes").Is(ErrEntryEmpty()));
}

}  // namespace
}  // namespace calmora::graph
