// The flag value for a subscription plan, given by the plan's exact name.
// It is a plan itself and offers the plan enumeration's operations.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "cmdline/value.h"
#include "graph/enums/subscriptionplan.h"

namespace calmora::cli::pflag {

class Subscription : public cmdline::Value, public graph::subscriptionplan::Enum {
 public:
  Subscription() = default;
  explicit Subscription(graph::subscriptionplan::Enum plan) : Enum(plan) {}

  // Exact, case-sensitive name lookup; an unknown name is refused with
  // "<text> does not belong to Enum values" and the plan stays as it was.
  Status Set(std::string_view text) override;
  std::string String() const override { return Enum::String(); }
  std::string Type() const override { return "SUBSCRIPTION"; }

  graph::subscriptionplan::Enum Plan() const { return *this; }
};

}  // namespace calmora::cli::pflag
