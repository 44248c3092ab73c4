// Inputs that the public API client restates with its own member sets: the
// cluster upgrade, plan conversion and certificate upload, and the
// invitation of a user. They are sent, never received.
#pragma once

#include <string>
#include <tuple>

#include "base/json/codec.h"
#include "graph/enums/subscriptionplan.h"
#include "util/objectid.h"

namespace calmora::graph::publicclient {

struct ClusterActionUpgrade {
  util::ObjectID ClusterID;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionUpgrade::ClusterID));
};

struct ClusterActionConvert {
  util::ObjectID ClusterID;
  subscriptionplan::Enum Plan;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionConvert::ClusterID),
                      json::Member("plan", &ClusterActionConvert::Plan));
};

struct ClusterActionAddCert {
  util::ObjectID ClusterID;
  std::string Cert;  // the certificate text

  static constexpr auto kMembers =
      std::make_tuple(json::Member("clusterID", &ClusterActionAddCert::ClusterID),
                      json::Member("cert", &ClusterActionAddCert::Cert));
};

struct InvitationActionCreate {
  util::ObjectID OrgID;
  std::string Email;  // of the user to invite

  static constexpr auto kMembers =
      std::make_tuple(json::Member("orgID", &InvitationActionCreate::OrgID),
                      json::Member("email", &InvitationActionCreate::Email));
};

}  // namespace calmora::graph::publicclient
