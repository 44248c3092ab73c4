// The kinds of entity that own or are granted things. The default is
// Unknown. 6 has no name: keep the gap, the numbers of the later values are
// fixed.
#pragma once

#include <array>

#include "graph/enums/int_enum.h"

namespace calmora::graph::entitytype {

// Pairs its names with numbers written by hand, since the gap rules out Consecutive. The gap also
// makes the table not dense: IsDense finds the value 7 at index 6 and returns false, so NameOf
// searches the rows for a value and does not index them.
class EntityType : public enums::IntEnum<EntityType> {
 public:
  static constexpr std::string_view kTypeName = "EntityType";
  // The size must agree with the rows. One row too many does not compile, but one too few leaves a
  // last entry of value 0 with an empty name. The empty name would then be found, and a JSON null
  // would read as Unknown and no longer fail.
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

inline constexpr EntityType Unknown = EntityType::Named("Unknown");
inline constexpr EntityType User = EntityType::Named("User");
inline constexpr EntityType Group = EntityType::Named("Group");
inline constexpr EntityType Organization = EntityType::Named("Organization");
inline constexpr EntityType Project = EntityType::Named("Project");
inline constexpr EntityType Cell = EntityType::Named("Cell");
// Gets 7, the number in its row, although that row is at index 6: Named searches by name and
// returns the row's value.
inline constexpr EntityType Cluster = EntityType::Named("Cluster");
inline constexpr EntityType Subscription = EntityType::Named("Subscription");
inline constexpr EntityType Quota = EntityType::Named("Quota");
inline constexpr EntityType Realm = EntityType::Named("Realm");
inline constexpr EntityType Table = EntityType::Named("Table");
inline constexpr EntityType Invitation = EntityType::Named("Invitation");
inline constexpr EntityType BillingAccount = EntityType::Named("BillingAccount");
inline constexpr EntityType SvlDatabase = EntityType::Named("SvlDatabase");
inline constexpr EntityType SvlCluster = EntityType::Named("SvlCluster");
inline constexpr EntityType SvlApiToken = EntityType::Named("SvlApiToken");
inline constexpr EntityType SvlApiTokenGroup = EntityType::Named("SvlApiTokenGroup");
inline constexpr EntityType SvlDatabaseGrant = EntityType::Named("SvlDatabaseGrant");
inline constexpr EntityType SvlSite = EntityType::Named("SvlSite");
inline constexpr EntityType ServiceToken = EntityType::Named("ServiceToken");

}  // namespace calmora::graph::entitytype
