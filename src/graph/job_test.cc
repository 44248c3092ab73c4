/*
 * Pins down the text that Job::FormattedString() prints, once for a default Job and once for a Job
 * decoded from JSON. The decoded case passes through json::DecodeText first, so it also covers how
 * absent, null and nested members arrive in the record. Both tests compare the whole text, so a
 * change of spacing or field order fails them.
 */
#include "graph/job.h"

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "base/json/reader.h"
#include "graph/models.h"

namespace calmora::graph {
namespace {

TEST(JobTest, FormattedStringOfAnEmptyJob) {
  // Labels are padded to 15 columns: "JobID" takes 5 and gets 10 blanks. "CreatedFromRealm" has 16
  // letters, so its value follows with no gap. The empty Error still leaves its padding at the
  // line's end.
  EXPECT_EQ(Job().FormattedString(),
            "Job {\n"
            "  JobID          00000000-0000-0000-0000-000000000000\n"
            "  WorkerID       <nil>\n"
            "  Status         Pending\n"
            "  Attempts       0\n"
            "  Error          \n"
            "  Kind           Unspecified\n"
            "  TargetID       00000000-0000-0000-0000-000000000000\n"
            "  DependencyID   <nil>\n"
            "  Props          {TypeName: Data:<nil>}\n"
            "  CreatedAt      0001-01-01 00:00:00 +0000 UTC\n"
            "  CreatedBy      00000000-0000-0000-0000-000000000000\n"
            "  CreatedFromRealmUnspecified\n"
            "  StartedAt      <nil>\n"
            "  ExpiresAt      <nil>\n"
            "  FinishedAt     <nil>\n"
            "}");
}

TEST(JobTest, FormattedStringOfADecodedJob) {
  Job job;
  // The input exercises several cases: expiresAt is missing while finishedAt is null, and both
  // print as <nil>; the keys of props.data come out sorted; startedAt keeps its +02:00 offset
  // instead of turning into UTC.
  ASSERT_TRUE(json::DecodeText(R"({
      "jobID": "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
      "workerID": "6ba7b811-9dad-11d1-80b4-00c04fd430c8",
      "status": "Failure", "attempts": 3, "error": "disk full", "kind": "Cluster",
      "targetID": "6ba7b812-9dad-11d1-80b4-00c04fd430c8",
      "dependencyID": null,
      "props": {"typeName": "ScaleProps", "data": {"units": 4, "zones": ["a", "b"], "dry": false}},
      "createdAt": "2021-08-05T16:28:19.718Z",
      "createdBy": "6ba7b813-9dad-11d1-80b4-00c04fd430c8",
      "createdFromRealm": "Automation",
      "startedAt": "2021-08-05T18:28:20+02:00",
      "finishedAt": null,
      "cluster": {"name": "c1"},
      "dependency": {"jobID": "6ba7b814-9dad-11d1-80b4-00c04fd430c8"},
      "duration": 1500000000})",
                               job));
  // The JSON number counts nanoseconds: 1500000000 / 1000000 = 1500 ms. Duration and Cluster are
  // checked directly because the formatted text leaves them out.
  EXPECT_EQ(job.Duration, std::chrono::milliseconds(1500));
  EXPECT_EQ(job.Cluster->Name, "c1");
  EXPECT_EQ(job.FormattedString(),
            "Job {\n"
            "  JobID          6ba7b810-9dad-11d1-80b4-00c04fd430c8\n"
            "  WorkerID       6ba7b811-9dad-11d1-80b4-00c04fd430c8\n"
            "  Status         Failure\n"
            "  Attempts       3\n"
            "  Error          disk full\n"
            "  Kind           Cluster\n"
            "  TargetID       6ba7b812-9dad-11d1-80b4-00c04fd430c8\n"
            "  DependencyID   <nil>\n"
            "  Props          {TypeName:ScaleProps Data:map[dry:false units:4 zones:[a b]]}\n"
            "  CreatedAt      2021-08-05 16:28:19.718 +0000 UTC\n"
            "  CreatedBy      6ba7b813-9dad-11d1-80b4-00c04fd430c8\n"
            "  CreatedFromRealmAutomation\n"
            "  StartedAt      2021-08-05 18:28:20 +0200 +0200\n"
            "  ExpiresAt      <nil>\n"
            "  FinishedAt     <nil>\n"
            "}");
}

}  // namespace
}  // namespace calmora::graph
