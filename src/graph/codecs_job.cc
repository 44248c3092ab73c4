// The codecs of the graph unit's jobs and versions, compiled here once and apart from the rest (see
// base/json/codec.h).
#include "graph/job.h"
#include "graph/models.h"
#include "graph/version.h"

CALMORA_JSON_RECORD(calmora::graph::Job)
CALMORA_JSON_RECORD(calmora::graph::Version)
