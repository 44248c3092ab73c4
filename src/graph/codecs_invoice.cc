// The codecs of the graph unit's invoices, compiled here once and apart from the rest (see
// base/json/codec.h).
#include "graph/book.h"
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::Invoice)
CALMORA_JSON_RECORD(calmora::graph::InvoiceUsage)
CALMORA_JSON_RECORD(calmora::graph::BookInvoiceLineItem)
CALMORA_JSON_RECORD(calmora::graph::InvoiceUsageAmount)
CALMORA_JSON_RECORD(calmora::graph::InvoiceCreditAmount)
CALMORA_JSON_RECORD(calmora::graph::InvoiceBundleAmount)
CALMORA_JSON_RECORD(calmora::graph::InvoiceBalance)
