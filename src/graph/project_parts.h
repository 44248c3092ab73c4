// Parts of a project that the public API never serves: its settings and its
// usage ledger.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/subscriptionplan.h"
#include "graph/enums/usagemetrickind.h"
#include "util/objectid.h"

namespace calmora::graph {

// One setting as a pair of strings, so a number or flag has to be stored as text.
// Project::Settings keeps these in a plain list, which does not stop two entries from having the
// same Setting.
struct ProjectSetting {
  std::string Setting;
  std::string Value;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("setting", &ProjectSetting::Setting),
                      json::Member("value", &ProjectSetting::Value));
};

// One metered amount of usage, as recorded for billing.
struct UsageLedgerEntry {
  util::ObjectID AccountID;
  util::ObjectID CellID;
  util::ObjectID ReferenceID;
  util::ObjectID EventID;
  usagemetrickind::Enum Metric;
  // A bare count that means nothing without Metric, which says what was measured. It starts at 0
  // because an int64_t without an initializer would be indeterminate.
  std::int64_t Amount = 0;
  Timestamp UsageBucket;
  // Kept in the entry itself, so a later change of Cluster::Plan leaves recorded usage as it was.
  subscriptionplan::Enum Plan;
  // This ID and SyncedAt are separate optionals, so either can be present without the other; check
  // the one that is needed.
  std::optional<util::ObjectID> RevopsTransactionID;
  std::optional<Timestamp> SyncedAt;
  Timestamp CreatedAt;

  // Has to follow the fields, since it takes their addresses while the class is still being
  // defined.
  static constexpr auto kMembers =
      std::make_tuple(json::Member("accountID", &UsageLedgerEntry::AccountID),
                      json::Member("cellID", &UsageLedgerEntry::CellID),
                      json::Member("referenceID", &UsageLedgerEntry::ReferenceID),
                      json::Member("eventID", &UsageLedgerEntry::EventID),
                      json::Member("metric", &UsageLedgerEntry::Metric),
                      json::Member("amount", &UsageLedgerEntry::Amount),
                      json::Member("usageBucket", &UsageLedgerEntry::UsageBucket),
                      json::Member("plan", &UsageLedgerEntry::Plan),
                      json::Member("revopsTransactionID", &UsageLedgerEntry::RevopsTransactionID),
                      json::Member("syncedAt", &UsageLedgerEntry::SyncedAt),
                      json::Member("createdAt", &UsageLedgerEntry::CreatedAt));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ProjectSetting)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::UsageLedgerEntry)
