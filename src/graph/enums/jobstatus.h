// The status of a background job. It has no unspecified value: 0 is Pending.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::jobstatus {

class JobStatus : public enums::IntEnum<JobStatus> {
 public:
  static constexpr std::string_view kTypeName = "JobStatus";
  static constexpr auto kEntries =
      enums::Consecutive({"Pending", "Running", "Success", "Failure", "Scheduled"});

  using IntEnum::IntEnum;
  bool IsAJobStatus() const { return IsA(); }
};

inline constexpr JobStatus Pending{0};
inline constexpr JobStatus Running{1};
inline constexpr JobStatus Success{2};
inline constexpr JobStatus Failure{3};
inline constexpr JobStatus Scheduled{4};

}  // namespace calmora::graph::jobstatus
