// The codecs of the graph unit's cells and cell groups, storage, cluster
// reports, books, invoices, subscriptions, billing accounts, payment
// instruments, project settings, usage ledgers and cluster information,
// compiled here once and apart from the rest (see base/json/codec.h).
#include "graph/billing_account.h"
#include "graph/book.h"
#include "graph/cluster_info.h"
#include "graph/cluster_parts.h"
#include "graph/models.h"
#include "graph/project_parts.h"
#include "graph/subscription.h"

CALMORA_JSON_RECORD(calmora::graph::Cell)
CALMORA_JSON_RECORD(calmora::graph::CellGroup)
CALMORA_JSON_RECORD(calmora::graph::Storage)
CALMORA_JSON_RECORD(calmora::graph::ClusterReport)
CALMORA_JSON_RECORD(calmora::graph::BookAmount)
CALMORA_JSON_RECORD(calmora::graph::BookSplit)
CALMORA_JSON_RECORD(calmora::graph::BookEntry)
CALMORA_JSON_RECORD(calmora::graph::BookAccount)
CALMORA_JSON_RECORD(calmora::graph::Subscription)
CALMORA_JSON_RECORD(calmora::graph::SubscriptionQuota)
CALMORA_JSON_RECORD(calmora::graph::BillingAccount)
CALMORA_JSON_RECORD(calmora::graph::revops::Instrument)
CALMORA_JSON_RECORD(calmora::graph::ProjectSetting)
CALMORA_JSON_RECORD(calmora::graph::UsageLedgerEntry)
CALMORA_JSON_RECORD(calmora::graph::KelvoClusterSpec)
CALMORA_JSON_RECORD(calmora::graph::KelvoClusterStatus)
CALMORA_JSON_RECORD(calmora::graph::ClusterInfo)
CALMORA_JSON_RECORD(calmora::graph::Invoice)
CALMORA_JSON_RECORD(calmora::graph::InvoiceUsage)
CALMORA_JSON_RECORD(calmora::graph::BookInvoiceLineItem)
CALMORA_JSON_RECORD(calmora::graph::InvoiceUsageAmount)
CALMORA_JSON_RECORD(calmora::graph::InvoiceCreditAmount)
CALMORA_JSON_RECORD(calmora::graph::InvoiceBundleAmount)
CALMORA_JSON_RECORD(calmora::graph::InvoiceBalance)
