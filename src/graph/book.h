// The records of the service's double-entry book: accounts, entries and the
// splits of an entry. Here they are data only; the public API never serves
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/entitytype.h"
#include "graph/enums/usagemetrickind.h"
#include "graph/text_enums.h"
#include "graph/uuid/book.h"
#include "util/objectid.h"

namespace calmora::graph {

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
};

struct BookEntry {
  uuid::BookEntry EntryID;
  Timestamp EffectiveAt;
  std::string Description;
  Timestamp CreatedAt;
  std::optional<std::vector<BookSplit>> Splits;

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

}  // namespace calmora::graph
