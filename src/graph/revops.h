// Records of the revenue-operations system that the service's billing
// records carry.
#pragma once

#include <string>
#include <tuple>

#include "base/json/codec.h"

namespace calmora::graph::revops {

// The expiry of a payment card, as the card shows it.
struct CreditCardExpDate {
  std::string Month;
  std::string Year;

  static constexpr auto kMembers = std::make_tuple(json::Member("month", &CreditCardExpDate::Month),
                                                   json::Member("year", &CreditCardExpDate::Year));
};

}  // namespace calmora::graph::revops

// Compiled once, in graph/codecs.cc.
CALMORA_JSON_EXTERN_RECORD(calmora::graph::revops::CreditCardExpDate)
