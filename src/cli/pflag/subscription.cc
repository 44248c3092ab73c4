#include "cli/pflag/subscription.h"

namespace calmora::cli::pflag {

Status Subscription::Set(std::string_view text) {
  // UnmarshalText zeroes its target on a miss; parse aside so a refusal
  // keeps the earlier plan.
  graph::subscriptionplan::Enum plan;
  if (auto st = plan.UnmarshalText(text); !st) return st;
  static_cast<graph::subscriptionplan::Enum&>(*this) = plan;
  return Ok();
}

}  // namespace calmora::cli::pflag
