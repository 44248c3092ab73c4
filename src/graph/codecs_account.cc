// The codecs of the graph unit's invitations, API keys and feature flags, compiled here once and
// apart from the rest (see base/json/codec.h).
#include "graph/account.h"
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::Invitation)
CALMORA_JSON_RECORD(calmora::graph::UserInvitation)
CALMORA_JSON_RECORD(calmora::graph::APIKey)
CALMORA_JSON_RECORD(calmora::graph::FeatureFlag)
