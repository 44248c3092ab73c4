// The codecs of the graph unit's projects and groups, compiled here once and apart from the rest
// (see base/json/codec.h).
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::Project)
CALMORA_JSON_RECORD(calmora::graph::Group)
