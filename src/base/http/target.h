// What the network transport checks of a request before anything is
// connected: its URL and its header fields. Declared here for the fuzz
// target of the network settings; only the transport uses them otherwise.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/http/transport.h"

namespace calmora::http {

// Where a URL sends a request.
struct Target {
  bool https = false;
  std::string host;  // without brackets
  int port = 0;
  std::string host_header;  // as written in the URL, port included when given
  std::string path;         // encoded path and query
};

// The URL's target. Parse failures come back as they are; other faults of
// the URL carry `op` ("Post \"URL\""). Everything that would send the
// request elsewhere than written is refused.
Result<Target> ParseTarget(std::string_view url, std::string_view op);

// Header fields that cannot be sent as given (a name that is no token, a
// value with a control character other than tab) or a head larger than
// conn::kRequestHeadLimit with a request line of `request_line` bytes.
std::optional<Error> CheckHeaders(const Headers& headers, std::size_t request_line);

}  // namespace calmora::http
