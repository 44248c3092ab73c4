// The codecs of the graph unit's subscriptions, billing accounts and payment instruments, compiled
// here once and apart from the rest (see base/json/codec.h).
#include "graph/billing_account.h"
#include "graph/models.h"
#include "graph/subscription.h"

CALMORA_JSON_RECORD(calmora::graph::Subscription)
CALMORA_JSON_RECORD(calmora::graph::SubscriptionQuota)
CALMORA_JSON_RECORD(calmora::graph::BillingAccount)
CALMORA_JSON_RECORD(calmora::graph::revops::Instrument)
