// Subscriptions of an account to a plan, with their quotas.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/entitytype.h"
#include "graph/enums/quotakind.h"
#include "graph/enums/subscriptionplan.h"
#include "util/objectid.h"

namespace calmora::graph {

struct SubscriptionQuota {
  quotakind::Enum Kind;
  std::optional<std::int64_t> Value;  // absent: unlimited
  std::optional<std::int64_t> Usage;  // only for the quota kind Clusters

  static constexpr auto kMembers =
      std::make_tuple(json::Member("kind", &SubscriptionQuota::Kind),
                      json::Member("value", &SubscriptionQuota::Value),
                      json::Member("usage", &SubscriptionQuota::Usage));
};

struct Subscription {
  util::ObjectID SubscriptionID;
  util::ObjectID AccountID;
  entitytype::EntityType AccountType;
  subscriptionplan::Enum Plan;
  Timestamp CreatedAt;
  std::optional<Timestamp> ExpiredAt;
  std::optional<std::vector<SubscriptionQuota>> Quotas;

  // True while the subscription has no expiry or expires after now; a
  // subscription that expires at this very instant is no longer active.
  bool IsActive() const { return IsActiveAt(Timestamp::Now()); }
  bool IsActiveAt(const Timestamp& now) const { return !ExpiredAt || ExpiredAt->After(now); }

  static constexpr auto kMembers =
      std::make_tuple(json::Member("subscriptionID", &Subscription::SubscriptionID),
                      json::Member("accountID", &Subscription::AccountID),
                      json::Member("accountType", &Subscription::AccountType),
                      json::Member("plan", &Subscription::Plan),
                      json::Member("createdAt", &Subscription::CreatedAt),
                      json::Member("expiredAt", &Subscription::ExpiredAt),
                      json::Member("quotas", &Subscription::Quotas));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::SubscriptionQuota)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Subscription)
