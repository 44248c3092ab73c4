// The record codecs of the public client unit but the cluster's, compiled here
// once (see base/json/codec.h); the cluster's, the heaviest, in codecs_cluster.cc.
#include "graph/publicclient/records.h"

CALMORA_JSON_RECORD(calmora::graph::publicclient::Instrument)
CALMORA_JSON_RECORD(calmora::graph::publicclient::BillingAccount)
CALMORA_JSON_RECORD(calmora::graph::publicclient::Organization)
CALMORA_JSON_RECORD(calmora::graph::publicclient::ClustersParams)
