# The Debian package: the `deb` target runs `cpack -G DEB` and writes
# calmora_<version>_<arch>.deb into the build directory: the stripped
# program in /usr/bin, a man page per command and the bash, zsh and fish
# completions, all from the install rules. Its Depends line comes from
# dpkg-shlibdeps (dpkg-dev, with file), so it names exactly the shared
# libraries the packaged files are linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calmora)
set(CPACK_PACKAGE_VENDOR "Calmora")
set(CPACK_PACKAGE_CONTACT "Calmora developers <developers@calmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client for the Calmora Managed Service")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "calmora manages the database clusters of one organization on the Calmora Managed "
       "Service: it lists regions and clusters and creates, suspends, resumes and terminates "
       "clusters. Every run prints one JSON envelope.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CALMORA_DEB_ARCH
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT CALMORA_DEB_ARCH)
  set(CALMORA_DEB_ARCH amd64)
endif()
set(CALMORA_DEB ${PROJECT_BINARY_DIR}/calmora_${PROJECT_VERSION}_${CALMORA_DEB_ARCH}.deb)

# Part of every build that builds the tests: the end-to-end suite installs
# the package. Otherwise on request only.
if(CALMORA_BUILD_TESTS)
  set(deb_all ALL)
endif()
add_custom_command(OUTPUT ${CALMORA_DEB}
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  DEPENDS calmora docs ${PROJECT_BINARY_DIR}/docs/stamp
          ${PROJECT_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Packaging ${CALMORA_DEB}"
  VERBATIM)
add_custom_target(deb ${deb_all} DEPENDS ${CALMORA_DEB})
