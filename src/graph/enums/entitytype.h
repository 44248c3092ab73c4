// The kinds of entity that own or are granted things. The default is
// Unknown. 6 has no name: keep the gap, the numbers of the later values are
// fixed.
#pragma once

#include <array>

#include "graph/enums/int_enum.h"

namespace calmora::graph::entitytype {

class EntityType : public enums::IntEnum<EntityType> {
 public:
  static constexpr std::string_view kTypeName = "EntityType";
  static constexpr std::array<enums::Entry, 20> kEntries{{
      {0, "Unknown"},
      {1, "User"},
      {2, "Group"},
      {3, "Organization"},
      {4, "Project"},
      {5, "Cell"},
      {7, "Cluster"},
      {8, "Subscription"},
      {9, "Quota"},
      {10, "Realm"},
      {11, "Table"},
      {12, "Invitation"},
      {13, "BillingAccount"},
      {14, "SvlDatabase"},
      {15, "SvlCluster"},
      {16, "SvlApiToken"},
      {17, "SvlApiTokenGroup"},
      {18, "SvlDatabaseGrant"},
      {19, "SvlSite"},
      {20, "ServiceToken"},
  }};

  using IntEnum::IntEnum;
  bool IsAEntityType() const { return IsA(); }
};

inline constexpr EntityType Unknown{0};
inline constexpr EntityType User{1};
inline constexpr EntityType Group{2};
inline constexpr EntityType Organization{3};
inline constexpr EntityType Project{4};
inline constexpr EntityType Cell{5};
inline constexpr EntityType Cluster{7};
inline constexpr EntityType Subscription{8};
inline constexpr EntityType Quota{9};
inline constexpr EntityType Realm{10};
inline constexpr EntityType Table{11};
inline constexpr EntityType Invitation{12};
inline constexpr EntityType BillingAccount{13};
inline constexpr EntityType SvlDatabase{14};
inline constexpr EntityType SvlCluster{15};
inline constexpr EntityType SvlApiToken{16};
inline constexpr EntityType SvlApiTokenGroup{17};
inline constexpr EntityType SvlDatabaseGrant{18};
inline constexpr EntityType SvlSite{19};
inline constexpr EntityType ServiceToken{20};

}  // namespace calmora::graph::entitytype
