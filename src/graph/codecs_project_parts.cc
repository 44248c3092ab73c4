// The codecs of the graph unit's project settings, usage ledgers and cluster information, compiled
// here once and apart from the rest (see base/json/codec.h).
#include "graph/cluster_info.h"
#include "graph/models.h"
#include "graph/project_parts.h"

CALMORA_JSON_RECORD(calmora::graph::ProjectSetting)
CALMORA_JSON_RECORD(calmora::graph::UsageLedgerEntry)
CALMORA_JSON_RECORD(calmora::graph::KelvoClusterSpec)
CALMORA_JSON_RECORD(calmora::graph::KelvoClusterStatus)
CALMORA_JSON_RECORD(calmora::graph::ClusterInfo)
