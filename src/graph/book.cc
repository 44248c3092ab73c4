/*
 * Writes the book's records as short texts, converts amounts to compute micro-hours, and tells
 * whether an amount that may be absent is zero. The zero tests walk from the outer record inwards,
 * stop at the first absent link, and end in IsZero, with Get turning the last optional into a
 * pointer. Texts that show amounts are built on BookAmount::String. Sorted is the one method that
 * changes its object.
 */
#include "graph/book.h"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <map>

#include "base/quote.h"
#include "graph/general_format.h"
#include "graph/models.h"

namespace calmora::graph {

namespace {

// The pointer leads into `v` itself, so it is valid only while that optional lives and keeps its
// value.
template <typename T>
const T* Get(const std::optional<T>& v) {
  return v ? &*v : nullptr;
}

bool ComputeIsZero(const std::optional<InvoiceCreditAmount>& credit) {
  return !credit || IsZero(Get(credit->Compute));
}

std::string AmountText(const std::optional<BookAmount>& a) { return a ? a->String() : "<nil>"; }

}  // namespace

std::string BookAmount::String() const { return fmt::format("{} {}", Delta, Metric.String()); }

Result<BookAmount> BookAmount::Normalize() const {
  if (Metric == usagemetrickind::ClusterMilliUnits) {
    constexpr std::int64_t kFactor = 1000;
    // The check divides the limits because signed overflow in the product would be undefined. The
    // largest delta accepted is 9223372036854775. A delta of 250 becomes 250000.
    if (Delta > std::numeric_limits<std::int64_t>::max() / kFactor ||
        Delta < std::numeric_limits<std::int64_t>::min() / kFactor) {
      return Fail(Errorf("amount out of range ({})", String()));
    }
    return BookAmount{Delta * kFactor, usagemetrickind::ComputeMicroHour};
  }
  if (Metric == usagemetrickind::CustomerClusterMilliUnits) {
    return Fail(Errorf("unsupported metric ({})", String()));
  }
  // Compute micro-hours also end here, so normalizing twice gives the same as once.
  return *this;
}

BookAmount Amount(const BookAmount* a) { return a ? *a : BookAmount{}; }

bool IsZero(const BookAmount* a) { return a == nullptr || a->Delta == 0; }

std::string BookEntry::String() const {
  return fmt::format("book entry {} at {}, {}", EntryID.String(), FormatGeneralTime(EffectiveAt),
                     Quote(Description));
}

BookEntry& BookEntry::Sorted() {
  if (Splits) {
    // Sorts in place; splits with equal identifiers keep their order.
    std::stable_sort(Splits->begin(), Splits->end(),
                     [](const BookSplit& a, const BookSplit& b) { return a.SplitID < b.SplitID; });
  }
  return *this;
}

std::string BookAccount::String() const {
  std::string out = fmt::format("book account {}, {} of {} {}", Quote(Name),
                                BookAccountType.String(), OwnerType.String(), OwnerID.String());
  if (CellGroupID.IsSet()) out += fmt::format(", cell group {}", CellGroupID.String());
  return out;
}

std::string BookInvoiceLineItem::String() const {
  // Without a cell group the name is a quoted empty string.
  const std::string name = Quote(CellGroup ? CellGroup->Name : std::string());
  // Labels in ascending order, as the text promises.
  std::map<std::string_view, const std::vector<BookAmount>*> lists;
  // The map sorts these, so CreditConsumed comes first in the text whatever the order here. It
  // holds pointers into this item, not copies.
  const std::pair<std::string_view, const std::optional<std::vector<BookAmount>>*> labelled[] = {
      {"UsageActual", &UsageActual},
      {"UsageBillable", &UsageBillable},
      {"CreditConsumed", &CreditConsumed},
      {"CreditRemaining", &CreditRemaining},
  };
  for (const auto& [label, list] : labelled) {
    if (*list && !(*list)->empty()) lists.emplace(label, &**list);
  }
  if (lists.empty()) return name + ": no amounts";
  std::string out = name + ": map[";
  bool first_entry = true;
  for (const auto& [label, amounts] : lists) {
    if (!first_entry) out += ' ';
    first_entry = false;
    out += label;
    out += ":[";
    for (std::size_t i = 0; i < amounts->size(); ++i) {
      if (i > 0) out += ' ';
      out += (*amounts)[i].String();
    }
    out += ']';
  }
  out += ']';
  return out;
}

std::string InvoiceUsageAmount::String() const {
  return fmt::format("{} compute, {} storage", AmountText(Compute), AmountText(Storage));
}

bool BillableComputeIsZero(const Invoice* invoice) {
  return invoice == nullptr || !invoice->Billable || IsZero(Get(invoice->Billable->Compute));
}

bool PurchasedIsZero(const InvoiceBalance* balance) {
  return balance == nullptr || !balance->Purchased || ComputeIsZero(balance->Purchased->Amount);
}

bool ConsumedComputeIsZero(const InvoiceBalance* balance) {
  return balance == nullptr || ComputeIsZero(balance->Consumed);
}

bool RemainingComputeIsZero(const InvoiceBalance* balance) {
  return balance == nullptr || ComputeIsZero(balance->Remaining);
}

bool StorageIsZero(const InvoiceUsage* usage) {
  // Compute usage is ignored: a cluster with compute but no storage gives true.
  return usage == nullptr || !usage->Usage || IsZero(Get(usage->Usage->Storage));
}

}  // namespace calmora::graph
