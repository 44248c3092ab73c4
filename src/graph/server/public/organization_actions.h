// Inputs of the organization actions that only the public API has:
// creating an organization, and the billing account and its payment
// instruments.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "base/error.h"
#include "base/json/codec.h"
#include "graph/enums/edition.h"
#include "graph/enums/subscriptionplan.h"
#include "util/objectid.h"

namespace calmora::graph::server::publicapi {

// Sent as a whole absent value (null), it asks for the caller's default
// organization, whose details the service takes from the user's own.
struct OrganizationActionCreate {
  std::optional<std::string> Name;
  std::optional<std::string> ContactEmail;
  std::optional<std::string> ProjectName;
  std::optional<subscriptionplan::Enum> Plan;
  std::optional<edition::Enum> Edition;

  // Only the free and trial plans may be asked for; a contact e-mail, when
  // given, must be a valid address (reported under "Contact email").
  Status Validate() const;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("name", &OrganizationActionCreate::Name),
                      json::Member("contactEmail", &OrganizationActionCreate::ContactEmail),
                      json::Member("projectName", &OrganizationActionCreate::ProjectName),
                      json::Member("plan", &OrganizationActionCreate::Plan),
                      json::Member("edition", &OrganizationActionCreate::Edition));
};

struct OrganizationActionCreateBillingAccount {
  util::ObjectID OrgID;
  std::string RevopsAccountID;  // the account in the revenue-operations system

  static constexpr auto kMembers = std::make_tuple(
      json::Member("orgID", &OrganizationActionCreateBillingAccount::OrgID),
      json::Member("revopsAccountID", &OrganizationActionCreateBillingAccount::RevopsAccountID));
};

struct OrganizationActionDeleteInstrument {
  util::ObjectID BillingAccountID;
  std::string InstrumentID;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("billingAccountID", &OrganizationActionDeleteInstrument::BillingAccountID),
      json::Member("instrumentID", &OrganizationActionDeleteInstrument::InstrumentID));
};

struct OrganizationActionSetDefaultInstrument {
  util::ObjectID BillingAccountID;
  std::string InstrumentID;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("billingAccountID", &OrganizationActionSetDefaultInstrument::BillingAccountID),
      json::Member("instrumentID", &OrganizationActionSetDefaultInstrument::InstrumentID));
};

}  // namespace calmora::graph::server::publicapi

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::OrganizationActionCreate)
CALMORA_JSON_EXTERN_RECORD(
    calmora::graph::server::publicapi::OrganizationActionCreateBillingAccount)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::server::publicapi::OrganizationActionDeleteInstrument)
CALMORA_JSON_EXTERN_RECORD(
    calmora::graph::server::publicapi::OrganizationActionSetDefaultInstrument)
