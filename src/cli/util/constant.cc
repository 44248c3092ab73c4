/*
 * Builds the API key hint from the portal address set at build time.
 */
#include "cli/util/constant.h"

namespace calmora::cli::util {

std::string ConsiderVisitingPortal() {
  return "consider visiting portal " + std::string(PortalURL) + " to generate a new API Key";
}

}  // namespace calmora::cli::util
