// The codecs of the graph unit's clusters and their parts, jobs and versions,
// compiled here once and apart from the rest (see base/json/codec.h).
#include "graph/cluster_parts.h"
#include "graph/job.h"
#include "graph/models.h"
#include "graph/version.h"

CALMORA_JSON_RECORD(calmora::graph::Cluster)
CALMORA_JSON_RECORD(calmora::graph::Job)
CALMORA_JSON_RECORD(calmora::graph::Version)
CALMORA_JSON_RECORD(calmora::graph::MaintenanceWindow)
CALMORA_JSON_RECORD(calmora::graph::ClusterSingletune)
CALMORA_JSON_RECORD(calmora::graph::Certificate)
CALMORA_JSON_RECORD(calmora::graph::ClusterEndpoints)
CALMORA_JSON_RECORD(calmora::graph::ClusterAccount)
CALMORA_JSON_RECORD(calmora::graph::OperatorSpec)
