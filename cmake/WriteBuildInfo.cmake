# Script mode: writes OUTPUT only when its content changes.
execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
  set(commit "")
endif()
set(content "// Generated at build time. Do not edit.
#pragma once
namespace calmora::build {
inline constexpr const char kCommitHash[] = \"${commit}\";
inline constexpr const char kPortalURL[] = \"${PORTAL_URL}\";
inline constexpr const char kStateServiceURL[] = \"${STATE_SERVICE_URL}\";
inline constexpr const char kPricingURL[] = \"${PRICING_URL}\";
}  // namespace calmora::build
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
