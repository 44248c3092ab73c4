// Parts of a cluster that only some operations ask for: certificates,
// diagnostic reports, maintenance windows, endpoints, database accounts,
// storage and the operator settings. Plain records; the record codec gives
// them their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/enums/certificatestate.h"
#include "graph/enums/cloudserviceprovider.h"
#include "graph/enums/clusterreporttype.h"
#include "graph/job.h"
#include "util/map.h"
#include "util/mapstringstring.h"
#include "util/objectid.h"

namespace calmora::graph {

// A certificate uploaded for a cluster.
struct Certificate {
  std::string Path;
  // Shares the struct's name, which C++ permits only while the struct declares no constructor of
  // its own; adding one stops this from compiling.
  std::string Certificate;
  std::string Name;
  certificatestate::CertificateState State;
  // Optional, so that having no message differs from an empty one.
  std::optional<std::string> ErrorMessage;

  // Pairs each JSON name with its field. The tuple has to follow the fields, since its initializer
  // can only name members already declared. In Certificate::Certificate the left name is the
  // struct and the right one the string.
  static constexpr auto kMembers = std::make_tuple(
      json::Member("path", &Certificate::Path),
      json::Member("certificate", &Certificate::Certificate),
      json::Member("name", &Certificate::Name), json::Member("state", &Certificate::State),
      json::Member("errorMessage", &Certificate::ErrorMessage));
};

// A diagnostic report of a cluster; Signedurl maps report files to URLs
// from which they can be fetched for a while.
struct ClusterReport {
  util::ObjectID ClusterID;
  util::ObjectID ReportID;
  std::string URI;
  clusterreporttype::Enum ReportType;
  // An absent list and an empty one are distinct values; test for presence before reading it.
  std::optional<std::vector<std::string>> Collectors;
  util::ObjectID CreatorID;
  Timestamp CreatedAt;
  util::MapStringString Signedurl;

  // A new field needs an entry here too, or the codec has no JSON name for it.
  static constexpr auto kMembers = std::make_tuple(
      json::Member("clusterID", &ClusterReport::ClusterID),
      json::Member("reportID", &ClusterReport::ReportID), json::Member("uri", &ClusterReport::URI),
      json::Member("reportType", &ClusterReport::ReportType),
      json::Member("collectors", &ClusterReport::Collectors),
      json::Member("creatorID", &ClusterReport::CreatorID),
      json::Member("createdAt", &ClusterReport::CreatedAt),
      json::Member("signedurl", &ClusterReport::Signedurl));
};

// Has the fields of ClusterReport except the report type and the collectors. The two are separate
// types, so a change to a shared field has to be made in both.
struct ClusterSingletune {
  util::ObjectID ClusterID;
  util::ObjectID ReportID;
  std::string URI;
  util::ObjectID CreatorID;
  Timestamp CreatedAt;
  util::MapStringString Signedurl;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterSingletune::ClusterID),
                      json::Member("reportID", &ClusterSingletune::ReportID),
                      json::Member("uri", &ClusterSingletune::URI),
                      json::Member("creatorID", &ClusterSingletune::CreatorID),
                      json::Member("createdAt", &ClusterSingletune::CreatedAt),
                      json::Member("signedurl", &ClusterSingletune::Signedurl));
};

// A scheduled downtime of a cluster.
struct MaintenanceWindow {
  util::ObjectID MaintenanceWindowID;
  util::ObjectID ClusterID;
  Timestamp ScheduledTime;
  // A bare integer: neither the type nor the JSON name gives a unit, so settle the unit before
  // computing an end time. The initializer matters, as a default-built record would otherwise hold
  // an indeterminate value.
  std::int64_t Duration = 0;
  // Identifiers only; the job records themselves are in Jobs. Nothing in this struct keeps the two
  // lists in step.
  util::ObjectIDArray JobIDs;
  bool PerformJobsManual = false;
  // Absent when no time is recorded. A plain Timestamp could not express that, since its default
  // is a real date in year 1.
  std::optional<Timestamp> ActionsPerformedAt;
  Timestamp CreatedAt;
  std::optional<Timestamp> DeletedAt;
  // Separate from PerformJobsManual, with its own JSON name; setting one leaves the other alone.
  bool Manual = false;
  // Optional as a whole: absent means the answer held no job list, which is not the same as a
  // window with an empty one.
  std::optional<std::vector<Job>> Jobs;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("maintenanceWindowID", &MaintenanceWindow::MaintenanceWindowID),
                      json::Member("clusterID", &MaintenanceWindow::ClusterID),
                      json::Member("scheduledTime", &MaintenanceWindow::ScheduledTime),
                      json::Member("duration", &MaintenanceWindow::Duration),
                      json::Member("jobIDs", &MaintenanceWindow::JobIDs),
                      json::Member("performJobsManual", &MaintenanceWindow::PerformJobsManual),
                      json::Member("actionsPerformedAt", &MaintenanceWindow::ActionsPerformedAt),
                      json::Member("createdAt", &MaintenanceWindow::CreatedAt),
                      json::Member("deletedAt", &MaintenanceWindow::DeletedAt),
                      json::Member("manual", &MaintenanceWindow::Manual),
                      json::Member("jobs", &MaintenanceWindow::Jobs));
};

// Remote storage of a cluster. Its identifier's JSON name is spelt with a
// capital S; the match that ignores case also takes "storageID".
struct Storage {
  util::ObjectID StorageID;
  cloudserviceprovider::CloudServiceProvider Provider;
  // Check for presence before use; a storage record without a configuration is valid.
  std::optional<util::Map> Config;
  std::string StorageURI;
  Timestamp CreatedAt;
  // Absent means that no deletion time is recorded; CreatedAt, in contrast, is a plain value and
  // has no absent state.
  std::optional<Timestamp> DeletedAt;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("StorageID", &Storage::StorageID), json::Member("provider", &Storage::Provider),
      json::Member("config", &Storage::Config), json::Member("storageURI", &Storage::StorageURI),
      json::Member("createdAt", &Storage::CreatedAt),
      json::Member("deletedAt", &Storage::DeletedAt));
};

// Both endpoints are plain strings, so a missing endpoint cannot be told from an empty one after
// decoding.
struct ClusterEndpoints {
  std::string DdlEndpoint;
  std::string DmlEndpoint;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("ddlEndpoint", &ClusterEndpoints::DdlEndpoint),
                      json::Member("dmlEndpoint", &ClusterEndpoints::DmlEndpoint));
};

// A database account that a user had made on a cluster.
struct ClusterAccount {
  util::ObjectID ClusterAccountID;
  // The user who asked for the account, as opposed to Username, which is the account's own name.
  util::ObjectID RequesterUserID;
  std::string RequesterEmail;
  util::ObjectID ClusterID;
  std::string Username;
  Timestamp CreatedAt;
  std::optional<Timestamp> DeletedAt;
  // Independent of DeletedAt: either may be set without the other, so an expiry time alone does
  // not mark the account as deleted.
  std::optional<Timestamp> ExpiresAt;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterAccountID", &ClusterAccount::ClusterAccountID),
                      json::Member("requesterUserID", &ClusterAccount::RequesterUserID),
                      json::Member("requesterEmail", &ClusterAccount::RequesterEmail),
                      json::Member("clusterID", &ClusterAccount::ClusterID),
                      json::Member("username", &ClusterAccount::Username),
                      json::Member("createdAt", &ClusterAccount::CreatedAt),
                      json::Member("deletedAt", &ClusterAccount::DeletedAt),
                      json::Member("expiresAt", &ClusterAccount::ExpiresAt));
};

// A default-built record has 0 replicas and an empty image, the same values as one that sets them
// so explicitly.
struct OperatorSpec {
  std::int64_t Replicas = 0;
  std::string Image;

  // The names are bound by member pointer, so renaming a field leaves its JSON name unchanged.
  static constexpr auto kMembers =
      std::make_tuple(json::Member("replicas", &OperatorSpec::Replicas),
                      json::Member("image", &OperatorSpec::Image));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Certificate)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterReport)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterSingletune)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::MaintenanceWindow)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::Storage)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterEndpoints)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterAccount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::OperatorSpec)
