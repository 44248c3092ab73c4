// Version: the release that a cluster runs.
#pragma once

#include <string>
#include <tuple>

#include "base/json/codec.h"
#include "graph/text_enums.h"
#include "util/objectid.h"

namespace calmora::graph {

struct Version {
  util::ObjectID ReleaseID;
  std::string SemVer;  // a semantic version
  std::string Hash;
  ReleaseChannel Channel;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("releaseID", &Version::ReleaseID), json::Member("semVer", &Version::SemVer),
      json::Member("hash", &Version::Hash), json::Member("channel", &Version::Channel));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Version)
