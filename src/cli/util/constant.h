// Built-in addresses that help texts and messages quote.
#pragma once

#include <calmora/build_info.h>

#include <string>
#include <string_view>

namespace calmora::cli::util {

// The service's web portal, where users create API keys (a build setting).
inline constexpr std::string_view PortalURL = calmora::build::kPortalURL;

// "consider visiting portal <PortalURL> to generate a new API Key": the hint
// added to every message that asks for a working API key.
std::string ConsiderVisitingPortal();

}  // namespace calmora::cli::util
