// Book-keeping amounts: the constructor of an amount from any metric, and
// the errors of the book's entries.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "graph/book.h"
#include "graph/enums/metric.h"

namespace calmora::graph {

// The amount of `delta` units of the metric's usage metric kind.
template <graph::metric::Metric M>
graph::BookAmount NewAmount(std::int64_t delta, const M& metric) {
  return graph::BookAmount{delta, metric.Metric()};
}

// An entry must move at least one balance: "book entry has no balance
// changes".
const Error& ErrEntryEmpty();

}  // namespace calmora::graph
