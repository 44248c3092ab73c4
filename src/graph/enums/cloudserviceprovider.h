// The cloud that hosts a region.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::cloudserviceprovider {

// Names the clouds 0 to 3, spelled just as they are stored and sent. Lookup is by exact name, so
// "AWS" reads as 1 while "aws" is refused, and "Azure" must keep its one capital letter.
class CloudServiceProvider : public enums::IntEnum<CloudServiceProvider> {
 public:
  static constexpr std::string_view kTypeName = "CloudServiceProvider";
  static constexpr auto kEntries = enums::Consecutive({"Unspecified", "AWS", "GCP", "Azure"});

  using IntEnum::IntEnum;
  bool IsACloudServiceProvider() const { return IsA(); }
};

inline constexpr CloudServiceProvider Unspecified = CloudServiceProvider::Named("Unspecified");
inline constexpr CloudServiceProvider AWS = CloudServiceProvider::Named("AWS");
inline constexpr CloudServiceProvider GCP = CloudServiceProvider::Named("GCP");
inline constexpr CloudServiceProvider Azure = CloudServiceProvider::Named("Azure");

}  // namespace calmora::graph::cloudserviceprovider
