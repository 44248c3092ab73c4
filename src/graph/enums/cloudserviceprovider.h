// The cloud that hosts a region.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::cloudserviceprovider {

class CloudServiceProvider : public enums::IntEnum<CloudServiceProvider> {
 public:
  static constexpr std::string_view kTypeName = "CloudServiceProvider";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "AWS", "GCP", "Azure"});

  using IntEnum::IntEnum;
  bool IsACloudServiceProvider() const { return IsA(); }
};

inline constexpr CloudServiceProvider Unspecified{0};
inline constexpr CloudServiceProvider AWS{1};
inline constexpr CloudServiceProvider GCP{2};
inline constexpr CloudServiceProvider Azure{3};

}  // namespace calmora::graph::cloudserviceprovider
