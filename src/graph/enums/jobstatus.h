// The status of a background job. It has no unspecified value: 0 is Pending.
#pragma once

#include "graph/enums/int_enum.h"

namespace calmora::graph::jobstatus {

class JobStatus : public enums::IntEnum<JobStatus> {
 public:
  static constexpr std::string_view kTypeName = "JobStatus";
  // Numbers follow position and not a job's progress: Scheduled is 4, above Success at 2 and
  // Failure at 3, so comparing numbers doesn't tell which status comes later.
  static constexpr auto kEntries =
      enums::Consecutive({"Pending", "Running", "Success", "Failure", "Scheduled"});

  using IntEnum::IntEnum;
  bool IsAJobStatus() const { return IsA(); }
};

// Zero is a real status here, so a zero number can't be taken to mean "not set".
inline constexpr JobStatus Pending = JobStatus::Named("Pending");
inline constexpr JobStatus Running = JobStatus::Named("Running");
inline constexpr JobStatus Success = JobStatus::Named("Success");
inline constexpr JobStatus Failure = JobStatus::Named("Failure");
inline constexpr JobStatus Scheduled = JobStatus::Named("Scheduled");

}  // namespace calmora::graph::jobstatus
