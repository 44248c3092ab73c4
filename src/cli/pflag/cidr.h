// The flag value for a comma-separated list of address ranges in CIDR
// notation, such as the IP ranges a cluster accepts connections from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cmdline/value.h"

namespace calmora::cli::pflag {

class CIDR : public cmdline::Value {
 public:
  // The empty text stores an empty list, which differs from a flag never
  // given (no list at all). Otherwise every comma-separated piece, white
  // space trimmed, must be CIDR notation; pieces are kept as typed, with
  // their white space. A refused text leaves the earlier list in place.
  Status Set(std::string_view text) override;
  // The pieces joined with ",".
  std::string String() const override;
  std::string Type() const override { return "CIDR"; }

  // Absent until a Set succeeds.
  const std::optional<std::vector<std::string>>& IPs() const { return ips_; }

 private:
  std::optional<std::vector<std::string>> ips_;
};

}  // namespace calmora::cli::pflag
