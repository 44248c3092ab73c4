// The client's own records: the cluster and organization as the public API
// serves them, built on the shared records of graph; billing accounts and
// payment instruments with the public API's member names; and the
// parameters of the cluster list.
//
// Each builds on its shared record by deriving from it. A member of the
// client's record hides the shared member with the same JSON name: the
// hidden one is neither written nor read, so it stays absent.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/models.h"
#include "graph/revops.h"
#include "graph/server/public/cluster_info.h"
#include "util/objectid.h"

namespace calmora::graph::publicclient {

// A payment instrument of a billing account.
struct Instrument {
  std::string ID;
  std::string Method;  // the payment method
  bool IsPrimary = false;
  std::string HolderName;
  std::string Status;
  std::string LastFour;  // the last four digits of the card
  revops::CreditCardExpDate CardExpDate;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("id", &Instrument::ID), json::Member("method", &Instrument::Method),
      json::Member("isPrimary", &Instrument::IsPrimary),
      json::Member("holderName", &Instrument::HolderName),
      json::Member("status", &Instrument::Status), json::Member("lastFour", &Instrument::LastFour),
      json::Member("cardExpDate", &Instrument::CardExpDate));
};

struct BillingAccount {
  util::ObjectID BillingAccountID;
  std::string RevopsAccountID;  // the account in the revenue-operations system
  util::ObjectID OrgID;
  Timestamp CreatedAt;
  std::optional<std::vector<Instrument>> Instruments;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("billingAccountID", &BillingAccount::BillingAccountID),
                      json::Member("revopsAccountID", &BillingAccount::RevopsAccountID),
                      json::Member("orgID", &BillingAccount::OrgID),
                      json::Member("createdAt", &BillingAccount::CreatedAt),
                      json::Member("instruments", &BillingAccount::Instruments));
};

// A cluster with the public form of its running state. Info hides the
// shared record's own "info".
struct Cluster : graph::Cluster {
  server::publicapi::ClusterInfo Info;

  static constexpr auto kMembers =
      std::make_tuple(json::Embed<graph::Cluster>(), json::Member("info", &Cluster::Info));
};

// An organization as the public API serves it. The service sends "orgID",
// "members" and "invitations"; they reach OrgID, Members and Invitations by
// the match that ignores letter case. Invitations and Projects hide the
// shared record's members of the same names.
struct Organization : graph::Organization {
  util::ObjectID OrgID;
  std::optional<std::vector<graph::User>> Members;
  std::optional<std::vector<graph::Invitation>> Invitations;
  std::optional<std::vector<graph::Project>> Projects;
  std::optional<std::vector<BillingAccount>> BillingAccounts;

  static constexpr auto kMembers = std::make_tuple(
      json::Embed<graph::Organization>(), json::Member("orgid", &Organization::OrgID),
      json::Member("Members", &Organization::Members),
      json::Member("Invitations", &Organization::Invitations),
      json::Member("projects", &Organization::Projects),
      json::Member("billingAccounts", &Organization::BillingAccounts));
};

// Parameters of the cluster list. Terminated is always sent, false
// included; an absent ProjectID is sent as null.
struct ClustersParams {
  bool Terminated = false;
  std::optional<util::ObjectID> ProjectID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("terminated", &ClustersParams::Terminated),
                      json::Member("projectID", &ClustersParams::ProjectID));
};

}  // namespace calmora::graph::publicclient

// Compiled once, in graph/publicclient/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::publicclient::Instrument)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::publicclient::BillingAccount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::publicclient::Cluster)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::publicclient::Organization)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::publicclient::ClustersParams)
