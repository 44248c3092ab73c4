// The record codecs of the public client unit, compiled here once (see base/json/codec.h).
#include "graph/publicclient/records.h"

CALMORA_JSON_RECORD(calmora::graph::publicclient::Instrument)
CALMORA_JSON_RECORD(calmora::graph::publicclient::BillingAccount)
CALMORA_JSON_RECORD(calmora::graph::publicclient::Cluster)
CALMORA_JSON_RECORD(calmora::graph::publicclient::Organization)
CALMORA_JSON_RECORD(calmora::graph::publicclient::ClustersParams)
