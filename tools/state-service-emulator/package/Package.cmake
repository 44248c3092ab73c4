# The emulator's Debian package, calmora-state-service-emulator: the install
# component `emulator` of cmake/Package.cmake. Architecture all, depending on
# nodejs alone: the emulator's sources, seed and lockfile in
# /usr/share/calmora-state-service-emulator with its npm dependency
# installed there at build time from the lockfile (`npm ci`, exact versions
# and integrity hashes), a launcher in /usr/bin, a man page, the copyright,
# the changelog and lintian's overrides.
set(emulator_src ${PROJECT_SOURCE_DIR}/tools/state-service-emulator)
set(emulator_stage ${PROJECT_BINARY_DIR}/emulator-package)
set(emulator_share share/calmora-state-service-emulator)
find_program(NPM_EXECUTABLE npm)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
if(NOT NPM_EXECUTABLE)
  message(WARNING "npm not found: the emulator's package is not made")
  return()
endif()
set(CALMORA_EMULATOR_PACKAGE ON)

# --ignore-scripts: nothing of the dependency runs at build time;
# --prefer-offline: the install script's npm ci has usually filled the cache.
add_custom_command(OUTPUT ${emulator_stage}/node_modules/.package-lock.json
  COMMAND ${CMAKE_COMMAND} -E make_directory ${emulator_stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${emulator_src}/package.json ${emulator_src}/package-lock.json
          ${emulator_stage}
  COMMAND ${NPM_EXECUTABLE} ci --omit=dev --ignore-scripts --no-audit --no-fund --prefer-offline
          --loglevel=error
  DEPENDS ${emulator_src}/package.json ${emulator_src}/package-lock.json
  WORKING_DIRECTORY ${emulator_stage}
  COMMENT "Bundling the emulator's npm dependency from its lockfile"
  VERBATIM)
add_custom_command(OUTPUT ${emulator_stage}/calmora-state-service-emulator.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${emulator_stage}
  COMMAND ${GZIP_EXECUTABLE} -9nc ${emulator_src}/package/calmora-state-service-emulator.1
          > ${emulator_stage}/calmora-state-service-emulator.1.gz
  DEPENDS ${emulator_src}/package/calmora-state-service-emulator.1
  VERBATIM)
add_custom_target(emulator_package_files ALL
  DEPENDS ${emulator_stage}/node_modules/.package-lock.json
          ${emulator_stage}/calmora-state-service-emulator.1.gz)

install(PROGRAMS ${emulator_src}/package/calmora-state-service-emulator DESTINATION bin
        COMPONENT emulator)
install(PROGRAMS ${emulator_src}/server.js DESTINATION ${emulator_share} COMPONENT emulator)
install(FILES ${emulator_src}/package.json ${emulator_src}/package-lock.json
              ${emulator_src}/seed.json
        DESTINATION ${emulator_share} COMPONENT emulator)
install(DIRECTORY ${emulator_src}/lib DESTINATION ${emulator_share} COMPONENT emulator)
install(DIRECTORY ${emulator_stage}/node_modules DESTINATION ${emulator_share} COMPONENT emulator
        PATTERN .package-lock.json EXCLUDE)
install(FILES ${emulator_stage}/calmora-state-service-emulator.1.gz DESTINATION share/man/man1
        COMPONENT emulator)
install(FILES ${emulator_src}/package/copyright ${CALMORA_PACKAGE_DIR}/changelog.gz
        DESTINATION share/doc/calmora-state-service-emulator COMPONENT emulator)
install(FILES ${emulator_src}/package/lintian-overrides DESTINATION share/lintian/overrides
        RENAME calmora-state-service-emulator COMPONENT emulator)

set(CPACK_DEBIAN_EMULATOR_PACKAGE_NAME calmora-state-service-emulator)
set(CPACK_DEBIAN_EMULATOR_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_DEPENDS nodejs)
set(CPACK_DEBIAN_EMULATOR_PACKAGE_SECTION devel)
string(CONCAT CPACK_COMPONENT_EMULATOR_DESCRIPTION
  "local State Service for trying and testing calmora\n"
  "calmora-state-service-emulator serves the public GraphQL API of the\n"
  "Calmora Managed Service's State Service on 127.0.0.1, with its own state\n"
  "on disk, so that calmora and the scripts built on it can be tried and\n"
  "tested without the hosted service: a health endpoint, an admin interface\n"
  "(reset, export, import, clock), fault rules and a request log.")
