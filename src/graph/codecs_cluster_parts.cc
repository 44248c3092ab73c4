// The codecs of the graph unit's maintenance windows and the smaller parts of a cluster, compiled
// here once and apart from the rest (see base/json/codec.h).
#include "graph/cluster_parts.h"
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::MaintenanceWindow)
CALMORA_JSON_RECORD(calmora::graph::ClusterSingletune)
CALMORA_JSON_RECORD(calmora::graph::Certificate)
CALMORA_JSON_RECORD(calmora::graph::ClusterEndpoints)
CALMORA_JSON_RECORD(calmora::graph::ClusterAccount)
CALMORA_JSON_RECORD(calmora::graph::OperatorSpec)
