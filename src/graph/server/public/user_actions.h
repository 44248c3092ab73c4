// Inputs of the user actions of the public API: replacing the calling
// user's attributes.
#pragma once

#include <tuple>

#include "base/json/codec.h"
#include "util/mapstringstring.h"

namespace calmora::graph::server::publicapi {

struct UpdateAttributesInput {
  util::MapStringString Attributes;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("attributes", &UpdateAttributesInput::Attributes));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::UpdateAttributesInput)
