// The kind of a background job.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::jobkind {

// The base is given the class itself, so the shared enumeration code can use the name and table
// declared here.
class JobKind : public enums::IntEnum<JobKind> {
 public:
  static constexpr std::string_view kTypeName = "JobKind";
  // A name's position is its number, from Unspecified at 0 to SvlDatabaseReplica at 7, so
  // inserting or moving a name renumbers those behind it.
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Cluster", "Async", "SvlDatabase", "SvlApiTokenGroup",
                          "SvlCluster", "SvlSite", "SvlDatabaseReplica"});

  using IntEnum::IntEnum;
  bool IsAJobKind() const { return IsA(); }
};

// Named goes by spelling, so an entry and its constant must be renamed together.
inline constexpr JobKind Unspecified = JobKind::Named("Unspecified");
inline constexpr JobKind Cluster = JobKind::Named("Cluster");
inline constexpr JobKind Async = JobKind::Named("Async");
inline constexpr JobKind SvlDatabase = JobKind::Named("SvlDatabase");
inline constexpr JobKind SvlApiTokenGroup = JobKind::Named("SvlApiTokenGroup");
inline constexpr JobKind SvlCluster = JobKind::Named("SvlCluster");
inline constexpr JobKind SvlSite = JobKind::Named("SvlSite");
inline constexpr JobKind SvlDatabaseReplica = JobKind::Named("SvlDatabaseReplica");

}  // namespace calmora::graph::jobkind
