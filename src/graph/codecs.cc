// The codecs of the graph unit's the cells and cell groups, storage and cluster reports, compiled
// here once and apart from the rest (see base/json/codec.h).
#include "graph/cluster_parts.h"
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::Cell)
CALMORA_JSON_RECORD(calmora::graph::CellGroup)
CALMORA_JSON_RECORD(calmora::graph::Storage)
CALMORA_JSON_RECORD(calmora::graph::ClusterReport)
