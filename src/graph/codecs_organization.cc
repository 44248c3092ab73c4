// The codecs of the graph unit's organizations, compiled here once and apart from the rest (see
// base/json/codec.h).
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::Organization)
