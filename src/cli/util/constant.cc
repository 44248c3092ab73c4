#include "cli/util/constant.h"

#include <fmt/core.h>

namespace calmora::cli::util {

const std::string ConsiderVisitingPortal =
    fmt::format("consider visiting portal {} to generate a new API Key", PortalURL);

}  // namespace calmora::cli::util
