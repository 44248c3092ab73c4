// Validation rules shared by the service's input records: identifiers that
// must be set, CIDR ranges, IP addresses, extended cron schedules, and a
// rule that applies other rules to every element of a list.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "util/validation.h"

namespace calmora::util {

// Fails with "invalid CIDR address: <text>" unless text is an IPv4 or IPv6
// address, "/" and a decimal prefix length of at most 32 or 128. Bits below
// the prefix may be set.
Status CheckCIDR(std::string_view text);

// Passes a value that offers IsSet() and answers true.
Status IsSet(const Subject& v);
// Passes a text in CIDR notation; a value that is not a text counts as "".
Status IsValidCIDR(const Subject& v);
// Passes a text holding an IP address; a value that is not a text counts as "".
Status IsValidIP(const Subject& v);
// Passes a text that CronNext accepts; a value that is not a text counts as "".
Status IsValidExtendedCron(const Subject& v);

// A rule for lists (or references to them) that runs `rules` on every
// present element, in order until one fails, and fails with the collection
// of those failures keyed by element index. Absent values and values that
// are not lists pass.
Rule MapValidationRules(std::vector<Rule> rules);

}  // namespace calmora::util
