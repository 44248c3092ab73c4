// The purpose a cluster is run for, and the one-letter claim that the studio
// derives from it.
#pragma once

#include <string_view>

#include "graph/enums/int_enum.h"

namespace calmora::graph::clusterprofile {

class ClusterProfile : public enums::IntEnum<ClusterProfile> {
 public:
  static constexpr std::string_view kTypeName = "ClusterProfile";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Production", "Development", "Staging"});

  using IntEnum::IntEnum;
  bool IsAClusterProfile() const { return IsA(); }

  // "d" for Development, "s" for Staging, "p" for anything else: a profile
  // not known to be a lesser one is treated as production.
  std::string_view StudioProfileClaim() const {
    switch (Int()) {
      case 2:
        return "d";
      case 3:
        return "s";
      default:
        return "p";
    }
  }
};

inline constexpr ClusterProfile Unspecified = ClusterProfile::Named("Unspecified");
inline constexpr ClusterProfile Production = ClusterProfile::Named("Production");
inline constexpr ClusterProfile Development = ClusterProfile::Named("Development");
inline constexpr ClusterProfile Staging = ClusterProfile::Named("Staging");

}  // namespace calmora::graph::clusterprofile
