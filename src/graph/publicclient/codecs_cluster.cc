// The codec of the public client's cluster record, compiled here once and
// apart from the rest (see base/json/codec.h).
#include "graph/publicclient/records.h"

CALMORA_JSON_RECORD(calmora::graph::publicclient::Cluster)
