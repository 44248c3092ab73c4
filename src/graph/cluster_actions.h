// Inputs of the cluster actions shared by the service's APIs: terminate,
// pause and resume, and the maintenance actions (password, metadata,
// expiry, firewall, certificates, reports). They are sent, never received.
//
// Each action that the service checks carries its rules (Validate); those
// that change a cluster carry the change itself, into the cluster record
// (Apply) or into the cluster's custom-resource Spec record (ApplySpec),
// as a changed copy.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/cluster_info.h"
#include "graph/enums/clusterprofile.h"
#include "util/objectid.h"

namespace calmora::graph {

struct Cluster;

struct ClusterActionTerminate {
  util::ObjectID ClusterID;

  Status Validate() const;
  // The cluster, terminated now.
  Cluster Apply(Cluster c) const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionTerminate::ClusterID));
};

struct ClusterPauseInput {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterPauseInput::ClusterID));
};

struct ClusterResumeInput {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterResumeInput::ClusterID));
};

struct ClusterActionPassword {
  util::ObjectID ClusterID;
  std::string AdminHashedPassword;

  Status Validate() const;
  KelvoClusterSpec ApplySpec(KelvoClusterSpec spec) const;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("clusterID", &ClusterActionPassword::ClusterID),
      json::Member("adminHashedPassword", &ClusterActionPassword::AdminHashedPassword));
};

struct ClusterActionMetadata {
  util::ObjectID ClusterID;
  std::string Name;
  clusterprofile::ClusterProfile Profile;

  Status Validate() const;
  Cluster Apply(Cluster c) const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionMetadata::ClusterID),
                      json::Member("name", &ClusterActionMetadata::Name),
                      json::Member("profile", &ClusterActionMetadata::Profile));
};

// An absent ExpiresAt takes the expiry away.
struct ClusterActionExpiration {
  util::ObjectID ClusterID;
  std::optional<Timestamp> ExpiresAt;

  Status Validate() const;
  Cluster Apply(Cluster c) const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionExpiration::ClusterID),
                      json::Member("expiresAt", &ClusterActionExpiration::ExpiresAt));
};

struct ClusterActionFirewall {
  util::ObjectID ClusterID;
  std::optional<std::vector<std::string>> FirewallRanges;  // CIDR ranges

  Status Validate() const;
  KelvoClusterSpec ApplySpec(KelvoClusterSpec spec) const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionFirewall::ClusterID),
                      json::Member("firewallRanges", &ClusterActionFirewall::FirewallRanges));
};

struct ClusterActionDeleteCert {
  util::ObjectID ClusterID;
  std::string Name;  // the certificate's name

  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionDeleteCert::ClusterID),
                      json::Member("name", &ClusterActionDeleteCert::Name));
};

struct ClusterReportInput {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterReportInput::ClusterID));
};

struct MaintenanceWindowsAfterDateParams {
  Timestamp AfterDate;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("afterDate", &MaintenanceWindowsAfterDateParams::AfterDate));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterActionTerminate)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterPauseInput)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterResumeInput)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterActionPassword)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterActionMetadata)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterActionExpiration)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterActionFirewall)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterActionDeleteCert)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::ClusterReportInput)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::MaintenanceWindowsAfterDateParams)
