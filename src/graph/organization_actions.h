// Inputs of the organization actions shared by the service's APIs, with
// their rules. They are sent, never received.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "util/objectid.h"

namespace calmora::graph {

// Absent members are left as they are.
struct OrganizationDetailsUpdateInput {
  util::ObjectID OrgID;
  std::optional<std::string> Name;
  std::optional<std::string> ContactEmail;

  // Reported under "Organization ID", "Contact email" and "Name".
  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("orgID", &OrganizationDetailsUpdateInput::OrgID),
                      json::Member("name", &OrganizationDetailsUpdateInput::Name),
                      json::Member("contactEmail", &OrganizationDetailsUpdateInput::ContactEmail));
};

struct OrganizationActionRemoveUser {
  util::ObjectID OrgID;
  util::ObjectID UserID;

  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("orgID", &OrganizationActionRemoveUser::OrgID),
                      json::Member("userID", &OrganizationActionRemoveUser::UserID));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::OrganizationDetailsUpdateInput)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::OrganizationActionRemoveUser)
