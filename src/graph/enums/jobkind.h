// The kind of a background job.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::jobkind {

class JobKind : public enums::IntEnum<JobKind> {
 public:
  static constexpr std::string_view kTypeName = "JobKind";
  static constexpr auto kEntries =
      enums::Consecutive({"Unspecified", "Cluster", "Async", "SvlDatabase", "SvlApiTokenGroup",
                          "SvlCluster", "SvlSite", "SvlDatabaseReplica"});

  using IntEnum::IntEnum;
  bool IsAJobKind() const { return IsA(); }
};

inline constexpr JobKind Unspecified{0};
inline constexpr JobKind Cluster{1};
inline constexpr JobKind Async{2};
inline constexpr JobKind SvlDatabase{3};
inline constexpr JobKind SvlApiTokenGroup{4};
inline constexpr JobKind SvlCluster{5};
inline constexpr JobKind SvlSite{6};
inline constexpr JobKind SvlDatabaseReplica{7};

}  // namespace calmora::graph::jobkind
