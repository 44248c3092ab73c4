// The authentication stage of the public API client: a transport stage that
// sends the API key as a bearer token with every request.
#pragma once

#include <memory>
#include <string>

#include "base/http/transport.h"
#include "trace/tracer.h"

namespace calmora::graph::publicclient {

// Wraps `transport` so that every request carries "Authorization: Bearer "
// followed by `api_key` and "Content-Type: application/json", replacing any
// earlier values. The request is changed in place, then passed on; the
// wrapped stage's answer comes back unchanged.
std::shared_ptr<http::Transport> AuthTransport(std::shared_ptr<trace::Iface> tracer,
                                               std::shared_ptr<http::Transport> transport,
                                               std::string api_key);

}  // namespace calmora::graph::publicclient
