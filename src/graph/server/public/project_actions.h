// Inputs of the project actions of the public API: changing a project's
// edition.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "graph/enums/edition.h"
#include "util/objectid.h"

namespace calmora::graph::server::publicapi {

// The service spells two of the members with a capital first letter.
struct ProjectEditionUpdateInput {
  util::ObjectID ProjectID;
  edition::Enum Edition;
  std::optional<std::string> RevopsAccountID;

  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("projectID", &ProjectEditionUpdateInput::ProjectID),
                      json::Member("Edition", &ProjectEditionUpdateInput::Edition),
                      json::Member("RevopsAccountID", &ProjectEditionUpdateInput::RevopsAccountID));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::ProjectEditionUpdateInput)
