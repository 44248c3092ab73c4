# Script mode: writes OUTPUT, the definition of the commit hash, only when
# its content changes, so an unchanged revision compiles nothing.
execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
  set(commit "")
endif()
set(content "// Generated at build time by cmake/WriteCommit.cmake. Do not edit.
#include <calmora/build_info.h>

namespace calmora::build {
const char kCommitHash[] = \"${commit}\";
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
