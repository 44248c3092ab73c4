// The codecs of the graph unit's books, compiled here once and apart from the rest (see
// base/json/codec.h).
#include "graph/book.h"
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::BookAmount)
CALMORA_JSON_RECORD(calmora::graph::BookSplit)
CALMORA_JSON_RECORD(calmora::graph::BookEntry)
CALMORA_JSON_RECORD(calmora::graph::BookAccount)
