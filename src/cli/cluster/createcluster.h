// create-cluster: its flags and the checks made before anything is sent,
// and the create input built from the flags and the organization the
// connection check found.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/config/env.h"
#include "cli/pflag/cidr.h"
#include "cli/pflag/objectid.h"
#include "cli/pflag/size.h"
#include "cli/pflag/subscription.h"
#include "cli/pflag/time.h"
#include "cmdline/flag.h"
#include "graph/enums/subscriptionplan.h"
#include "graph/models.h"
#include "graph/publicclient/records.h"
#include "graph/server/public/cluster_action_create.h"
#include "util/objectid.h"

namespace calmora::cli::cluster {

// The flag values of one run. The size starts at 0.25 and the plan at
// CloudStandardV1; the others start unset.
struct createClusterOptions {
  createClusterOptions();

  std::string ClusterName;
  pflag::ObjectID CellID;
  std::string ClusterPassword;
  pflag::Size Size;
  pflag::CIDR FirewallRanges;
  pflag::Time ExpiresAt;
  pflag::Subscription Subscription;
};

// Declares the command's flags on `flags`, bound to `options`.
void addCreateClusterFlags(cmdline::FlagSet& flags, createClusterOptions& options);

// The command's pre-run check: the name, then the password, then the region
// and, with a region, the IP ranges. `flags` tells which flags were given.
Status requiredFlagsAreSet(const createClusterOptions& options, const cmdline::FlagSet& flags);

// Lengths are in bytes; the limits apply to the name without the Unicode
// white space around it.
Status isValidClusterName(std::string_view name);
// At least 8 bytes, an upper-case and a lower-case letter, and something
// that is not an ASCII letter.
Status isValidPassword(std::string_view password);

// The create input, after checking the expiry, the region and the
// subscription against what the connection check stored in `env`.
Result<graph::server::publicapi::ClusterActionCreate> generateCreateAction(
    const config::Env& env, const createClusterOptions& options);

// The first region whose identifier is `id`.
Result<graph::Cell> getCellByID(const std::vector<graph::Cell>& cells,
                                const calmora::util::ObjectID& id);

// Succeeds when the organization holds a subscription of `plan` that has no
// expiry or expires after now.
Status checkSubscription(const graph::publicclient::Organization& org,
                         graph::subscriptionplan::Enum plan);

// "*" and the upper-case hexadecimal SHA-1 of the raw SHA-1 digest of the
// password's bytes: the only form in which a password leaves the client.
std::string hashPassword(std::string_view password);

}  // namespace calmora::cli::cluster
