// The service's own form of a billing account, whose payment instruments
// are the revenue-operations system's records with that system's member
// names. The two operations that create a billing account answer with it.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/timestamp.h"
#include "graph/revops.h"
#include "util/objectid.h"

namespace calmora::graph {

namespace revops {

// A payment instrument as the revenue-operations system describes it. From
// a public API answer only id, method and status find their members; the
// others keep their defaults.
struct Instrument {
  std::string ID;
  std::string Method;  // the payment method
  bool IsPrimary = false;
  std::string HolderName;
  std::string Status;
  std::string LastFour;
  CreditCardExpDate CardExpDate;
  std::string CardNumber;
  std::string Country;
  std::string Currency;
  std::string CVV;
  std::string BankName;
  std::string AccountNumber;
  std::string RoutingNumber;
  std::string PostalCode;

  static constexpr auto kMembers = std::make_tuple(
      json::Member("id", &Instrument::ID), json::Member("method", &Instrument::Method),
      json::Member("is_primary", &Instrument::IsPrimary),
      json::Member("holder_name", &Instrument::HolderName),
      json::Member("status", &Instrument::Status), json::Member("last4", &Instrument::LastFour),
      json::Member("card_expdate", &Instrument::CardExpDate),
      json::Member("card_number", &Instrument::CardNumber),
      json::Member("country", &Instrument::Country),
      json::Member("currency", &Instrument::Currency), json::Member("card_cvv", &Instrument::CVV),
      json::Member("bank_name", &Instrument::BankName),
      json::Member("account_number", &Instrument::AccountNumber),
      json::Member("routing_number", &Instrument::RoutingNumber),
      json::Member("postal_code", &Instrument::PostalCode));
};

}  // namespace revops

struct BillingAccount {
  util::ObjectID BillingAccountID;
  std::string RevopsAccountID;  // the account in the revenue-operations system
  util::ObjectID OrgID;
  Timestamp CreatedAt;
  std::optional<std::vector<revops::Instrument>> Instruments;

  static constexpr auto kMembers =
      std::make_tuple(json::Member("billingAccountID", &BillingAccount::BillingAccountID),
                      json::Member("revopsAccountID", &BillingAccount::RevopsAccountID),
                      json::Member("orgID", &BillingAccount::OrgID),
                      json::Member("createdAt", &BillingAccount::CreatedAt),
                      json::Member("instruments", &BillingAccount::Instruments));
};

}  // namespace calmora::graph

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::revops::Instrument)
CALMORA_JSON_EXTERN_RECORD(calmora::graph::BillingAccount)
