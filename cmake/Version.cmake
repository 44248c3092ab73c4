# Writes generated/calmora/build_info.h at build time, so the commit hash is
# the revision of the sources being built, and the settings are compiled in.
set(CALMORA_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated/calmora)
file(MAKE_DIRECTORY ${CALMORA_GENERATED_DIR})
add_custom_target(build_info ALL
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT=${CALMORA_GENERATED_DIR}/build_info.h
    -DPORTAL_URL=${CALMORA_PORTAL_URL}
    -DSTATE_SERVICE_URL=${CALMORA_STATE_SERVICE_URL}
    -DPRICING_URL=${CALMORA_PRICING_URL}
    -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildInfo.cmake
  BYPRODUCTS ${CALMORA_GENERATED_DIR}/build_info.h
  COMMENT "Reading the source revision")
