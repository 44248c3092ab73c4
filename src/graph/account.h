// Records of a user's account: API keys, feature flags and invitations as
// the invited user sees them.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/invitationstate.h"
#include "graph/text_enums.h"
#include "graph/uuid/uuid.h"
#include "util/objectid.h"

namespace calmora::graph {

// An API key acts in the name of the user who made it and gives access to
// one project only.
struct APIKey {
  uuid::APIKey APIKeyID;
  std::string Name;
  Timestamp CreatedAt;  // UTC
  // Absent while the key has no set expiry; expiring a key sets it to the
  // moment of expiry.
  std::optional<Timestamp> ExpiredAt;
  uuid::User UserID;
  uuid::Project ProjectID;
  uuid::Organization OrgID;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("apiKeyID", &APIKey::APIKeyID), json::Member("name", &APIKey::Name),
      json::Member("createdAt", &APIKey::CreatedAt), json::Member("expiredAt", &APIKey::ExpiredAt),
      json::Member("userID", &APIKey::UserID), json::Member("projectID", &APIKey::ProjectID),
      json::Member("orgID", &APIKey::OrgID));
};

struct FeatureFlag {
  FeatureFlagID Flag;
  bool Public = false;

  static constexpr auto kMembers = std::make_tuple(json::Member("flag", &FeatureFlag::Flag),
                                                   json::Member("public", &FeatureFlag::Public));
};

struct UserInvitation {
  util::ObjectID InvitationID;
  invitationstate::InvitationState State;
  std::string OrganizationName;
  util::ObjectID OrganizationID;
  Timestamp CreatedAt;
  std::optional<Timestamp> ActedAt;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("invitationID", &UserInvitation::InvitationID),
                      json::Member("state", &UserInvitation::State),
                      json::Member("organizationName", &UserInvitation::OrganizationName),
                      json::Member("organizationID", &UserInvitation::OrganizationID),
                      json::Member("createdAt", &UserInvitation::CreatedAt),
                      json::Member("actedAt", &UserInvitation::ActedAt));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::APIKey)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::FeatureFlag)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::UserInvitation)
