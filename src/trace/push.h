// Sending a registry's metrics to a push gateway.
#pragma once

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/http/transport.h"
#include "trace/metrics.h"

namespace calmora::trace {

// POSTs the registry's text to `gateway` (an http or https URL; a bare
// host:port means http) under "/metrics/job/<job>". The gateway replaces the
// metrics of the same names in the job's group and keeps the others. Any
// status but 200 and 202 is an error.
Status PushToGateway(http::Transport& transport, const Context& ctx, std::string_view gateway,
                     std::string_view job, const Registry& registry);

// The path segments that name `job` in a push URL: "job/<escaped>", or
// "job@base64/<base64url>" when the name holds a slash.
std::string JobPath(std::string_view job);

}  // namespace calmora::trace
