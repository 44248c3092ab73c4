// The records of the service's double-entry book: accounts, entries and the
// splits of an entry (the public API never serves them), the amounts they
// move, and the invoices and invoice line items that sum those amounts up
// for a project. Each has a short text form for logs and messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/box.h"
#include "base/error.h"
#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/entitytype.h"
#include "graph/enums/usagemetrickind.h"
#include "graph/text_enums.h"
#include "graph/uuid/book.h"
#include "util/objectid.h"

namespace calmora::graph {

struct CellGroup;
struct Cluster;

// A balance change, or a balance, of one metric.
struct BookAmount {
  std::int64_t Delta = 0;  // in units of the metric
  usagemetrickind::Enum Metric;

  // "<delta> <metric>".
  std::string String() const;
  // The amount in compute micro-hours: cluster milli-units times 1000 (one
  // S1 cluster for one hour in a tier-1 region is a million micro-hours);
  // other metrics unchanged. Customer cluster milli-units have no such
  // conversion and are refused with "unsupported metric (<amount>)"; a
  // delta whose product would not fit 64 bits with "amount out of range
  // (<amount>)".
  Result<BookAmount> Normalize() const;

  friend bool operator==(const BookAmount&, const BookAmount&) = default;

  static constexpr auto kMembers = std::make_tuple(json::Member("delta", &BookAmount::Delta),
                                                   json::Member("metric", &BookAmount::Metric));
};

// For amounts that may be absent (nullptr): a copy, or 0 ClusterMilliUnits.
BookAmount Amount(const BookAmount* a);
// True when absent or when the delta is 0.
bool IsZero(const BookAmount* a);

// One balance change inside an entry.
struct BookSplit {
  uuid::BookSplit SplitID;
  uuid::BookEntry EntryID;
  uuid::BookAccount BookAccountID;
  std::int64_t Delta = 0;
  usagemetrickind::Enum Metric;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("splitID", &BookSplit::SplitID), json::Member("entryID", &BookSplit::EntryID),
      json::Member("bookAccountID", &BookSplit::BookAccountID),
      json::Member("delta", &BookSplit::Delta), json::Member("metric", &BookSplit::Metric));

  BookAmount Amount() const { return BookAmount{Delta, Metric}; }
};

struct BookEntry {
  uuid::BookEntry EntryID;
  Timestamp EffectiveAt;
  std::string Description;
  Timestamp CreatedAt;
  std::optional<std::vector<BookSplit>> Splits;

  // "book entry <id> at <effective time>, <quoted description>".
  std::string String() const;
  // Sorts the splits by identifier, bytewise ascending, and returns the
  // entry itself.
  BookEntry& Sorted();

  static constexpr auto kMembers = std::make_tuple(
      json::Member("entryID", &BookEntry::EntryID),
      json::Member("effectiveAt", &BookEntry::EffectiveAt),
      json::Member("description", &BookEntry::Description),
      json::Member("createdAt", &BookEntry::CreatedAt), json::Member("splits", &BookEntry::Splits));
};

// An account of the book. CellGroupID is the all-zero identifier when the
// account belongs to no cell group.
struct BookAccount {
  uuid::BookAccount BookAccountID;
  graph::BookAccountType BookAccountType;
  util::ObjectID OwnerID;
  entitytype::EntityType OwnerType;
  util::ObjectID CellGroupID;
  std::string Name;
  std::string Description;
  Timestamp CreatedAt;

  // "book account <quoted name>, <type> of <owner type> <owner id>", and
  // ", cell group <id>" when the account belongs to a cell group.
  std::string String() const;
  uuid::BookAccount AccountID() const { return BookAccountID; }

  static constexpr auto kMembers =
      std::make_tuple(json::Member("bookAccountID", &BookAccount::BookAccountID),
                      json::Member("bookAccountType", &BookAccount::BookAccountType),
                      json::Member("ownerID", &BookAccount::OwnerID),
                      json::Member("ownerType", &BookAccount::OwnerType),
                      json::Member("cellGroupID", &BookAccount::CellGroupID),
                      json::Member("name", &BookAccount::Name),
                      json::Member("description", &BookAccount::Description),
                      json::Member("createdAt", &BookAccount::CreatedAt));
};

// The balance changes of one cell group on an invoice (superseded by
// Invoice, still served).
struct BookInvoiceLineItem {
  Box<graph::CellGroup> CellGroup;
  std::optional<std::vector<BookAmount>> UsageActual;
  std::optional<std::vector<BookAmount>> UsageBillable;
  std::optional<std::vector<BookAmount>> CreditRemaining;
  std::optional<std::vector<BookAmount>> CreditConsumed;

  // The quoted cell group name, ": ", then map[...] of the non-empty lists
  // by label in ascending order, each list as [<amount> <amount> ...]; or
  // ": no amounts" when every list is empty.
  std::string String() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("cellGroup", &BookInvoiceLineItem::CellGroup),
                      json::Member("usageActual", &BookInvoiceLineItem::UsageActual),
                      json::Member("usageBillable", &BookInvoiceLineItem::UsageBillable),
                      json::Member("creditRemaining", &BookInvoiceLineItem::CreditRemaining),
                      json::Member("creditConsumed", &BookInvoiceLineItem::CreditConsumed));
};

struct InvoiceUsageAmount {
  std::optional<BookAmount> Compute;
  std::optional<BookAmount> Storage;

  // "<compute> compute, <storage> storage", an absent amount as <nil>.
  std::string String() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("compute", &InvoiceUsageAmount::Compute),
                      json::Member("storage", &InvoiceUsageAmount::Storage));
};

// Credits offset compute usage only.
struct InvoiceCreditAmount {
  std::optional<BookAmount> Compute;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("compute", &InvoiceCreditAmount::Compute));
};

struct InvoiceBundleAmount {
  InvoiceBundleSize Size;
  std::optional<InvoiceCreditAmount> Amount;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("size", &InvoiceBundleAmount::Size),
                      json::Member("amount", &InvoiceBundleAmount::Amount));
};

// The credits of one cell group (one cloud provider or pricing tier).
struct InvoiceBalance {
  Box<graph::CellGroup> CellGroup;
  // What will apply to usage in this cell group in the next period.
  std::optional<InvoiceCreditAmount> Remaining;
  // What was applied to usage in this cell group in this period.
  std::optional<InvoiceCreditAmount> Consumed;
  std::optional<InvoiceCreditAmount> Expired;
  std::optional<InvoiceBundleAmount> Purchased;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("cellGroup", &InvoiceBalance::CellGroup),
                      json::Member("remaining", &InvoiceBalance::Remaining),
                      json::Member("consumed", &InvoiceBalance::Consumed),
                      json::Member("expired", &InvoiceBalance::Expired),
                      json::Member("purchased", &InvoiceBalance::Purchased));
};

// The usage of one cluster in the period, part of it possibly offset by
// credits.
struct InvoiceUsage {
  Box<graph::CellGroup> CellGroup;
  Box<graph::Cluster> Cluster;
  std::optional<InvoiceUsageAmount> Usage;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("cellGroup", &InvoiceUsage::CellGroup),
      json::Member("cluster", &InvoiceUsage::Cluster), json::Member("usage", &InvoiceUsage::Usage));
};

// A bill, or the preview of one.
struct Invoice {
  Timestamp StartAt;
  Timestamp EndBefore;
  // What costs money, such as compute usage that no credit offsets.
  std::optional<InvoiceUsageAmount> Billable;
  std::optional<std::vector<InvoiceBalance>> Balance;
  std::optional<std::vector<InvoiceUsage>> Usage;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("startAt", &Invoice::StartAt), json::Member("endBefore", &Invoice::EndBefore),
      json::Member("billable", &Invoice::Billable), json::Member("balance", &Invoice::Balance),
      json::Member("usage", &Invoice::Usage));
};

// Zero tests of values that may be absent (nullptr); each is true when
// anything on the way to the delta is absent, or the delta is 0.
bool BillableComputeIsZero(const Invoice* invoice);          // Billable.Compute
bool PurchasedIsZero(const InvoiceBalance* balance);         // Purchased.Amount.Compute
bool ConsumedComputeIsZero(const InvoiceBalance* balance);   // Consumed.Compute
bool RemainingComputeIsZero(const InvoiceBalance* balance);  // Remaining.Compute
bool StorageIsZero(const InvoiceUsage* usage);               // Usage.Storage

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::BookAmount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::BookSplit)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::BookEntry)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::BookAccount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::BookInvoiceLineItem)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::InvoiceUsageAmount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::InvoiceCreditAmount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::InvoiceBundleAmount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::InvoiceBalance)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::InvoiceUsage)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Invoice)
