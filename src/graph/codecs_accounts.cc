// The codecs of the graph unit's organizations, projects, users, invitations,
// API keys and feature flags, compiled here once and apart from the rest (see
// base/json/codec.h). Records that hold one another share most of their
// codecs' instantiations, so they are compiled together.
#include "graph/account.h"
#include "graph/models.h"

CALMORA_JSON_RECORD(calmora::graph::Organization)
CALMORA_JSON_RECORD(calmora::graph::Project)
CALMORA_JSON_RECORD(calmora::graph::Group)
CALMORA_JSON_RECORD(calmora::graph::User)
CALMORA_JSON_RECORD(calmora::graph::Invitation)
CALMORA_JSON_RECORD(calmora::graph::UserInvitation)
CALMORA_JSON_RECORD(calmora::graph::APIKey)
CALMORA_JSON_RECORD(calmora::graph::FeatureFlag)
