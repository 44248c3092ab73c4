// Job: a unit of the service's background work on a cluster; the public API
// never serves it. A job refers to its cluster, which lists its jobs: code
// that copies or destroys a Job includes graph/models.h, where Cluster is
// complete.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/box.h"
#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/jobkind.h"
#include "graph/enums/jobstatus.h"
#include "graph/enums/realm.h"
#include "util/map.h"
#include "util/objectid.h"

namespace calmora::graph {

struct Cluster;

struct Job {
  util::ObjectID JobID;
  std::optional<util::ObjectID> WorkerID;
  jobstatus::JobStatus Status;
  std::int64_t Attempts = 0;
  std::string Error;
  jobkind::JobKind Kind;
  util::ObjectID TargetID;
  std::optional<util::ObjectID> DependencyID;
  util::Map Props;
  Timestamp CreatedAt;
  util::ObjectID CreatedBy;
  realm::Realm CreatedFromRealm;
  std::optional<Timestamp> StartedAt;
  std::optional<Timestamp> ExpiresAt;
  std::optional<Timestamp> FinishedAt;
  Box<graph::Cluster> Cluster;
  Box<Job> Dependency;
  std::optional<std::chrono::nanoseconds> Duration;

  // "Job {", one line per member from JobID to FinishedAt ("  ", the member
  // name padded to 15 characters, the value), then "}" without a line
  // break. Absent values print as <nil>, times in the general time format,
  // Props as {TypeName:<name> Data:<data in the general value form>}.
  std::string FormattedString() const;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("jobID", &Job::JobID), json::Member("workerID", &Job::WorkerID),
      json::Member("status", &Job::Status), json::Member("attempts", &Job::Attempts),
      json::Member("error", &Job::Error), json::Member("kind", &Job::Kind),
      json::Member("targetID", &Job::TargetID), json::Member("dependencyID", &Job::DependencyID),
      json::Member("props", &Job::Props), json::Member("createdAt", &Job::CreatedAt),
      json::Member("createdBy", &Job::CreatedBy),
      json::Member("createdFromRealm", &Job::CreatedFromRealm),
      json::Member("startedAt", &Job::StartedAt), json::Member("expiresAt", &Job::ExpiresAt),
      json::Member("finishedAt", &Job::FinishedAt), json::Member("cluster", &Job::Cluster),
      json::Member("dependency", &Job::Dependency), json::Member("duration", &Job::Duration));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Job)
