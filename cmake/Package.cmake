# The Debian packages, made by CPack's `package` target (`cmake --build
# build --target package`, or cpack in the build directory): one package per
# install component, each written as <name>_<version>_<arch>.deb into the
# build directory. Every install rule without a COMPONENT of its own belongs
# to the program's package, calmora (CMAKE_INSTALL_DEFAULT_COMPONENT_NAME in
# the top CMakeLists.txt): the stripped program in /usr/bin, a man page per
# command, the bash, zsh and fish completions, and the files below. Another
# package is another component: its install rules name it, it joins
# CPACK_COMPONENTS_ALL, and its CPACK_DEBIAN_<COMPONENT>_* settings sit beside
# calmora's.
#
# The version is the project's followed by the commit in Debian's snapshot
# form, 0.0.1+git<date>.<time>.<hash> (the commit's UTC date and time, so a
# later commit always sorts after an earlier one, even on the same day): a
# package built from a newer commit upgrades an installed one. It is
# written at build time (cmake/package/WriteSnapshot.cmake), with the
# changelog that carries it, and read by cpack (cmake/package/Version.cmake).
# `calmora version` still prints the project's version alone.
set(CALMORA_PACKAGE_DIR ${PROJECT_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${CALMORA_PACKAGE_DIR})
set(CPACK_PACKAGE_CONTACT "Calmora developers <developers@calmora.example>")
add_custom_target(package_snapshot ALL
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT_DIR=${CALMORA_PACKAGE_DIR}
    -DVERSION=${PROJECT_VERSION}
    -DMAINTAINER=${CPACK_PACKAGE_CONTACT}
    -P ${PROJECT_SOURCE_DIR}/cmake/package/WriteSnapshot.cmake
  BYPRODUCTS ${CALMORA_PACKAGE_DIR}/version ${CALMORA_PACKAGE_DIR}/changelog.gz
  COMMENT "Reading the package's snapshot version"
  VERBATIM)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL calmora)
set(CPACK_PACKAGE_NAME calmora)
set(CPACK_PACKAGE_VENDOR "Calmora")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The one strip of the installed programs (the install rules leave them as
# built, for `cmake --install --strip` to choose).
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package/Version.cmake)
set(CPACK_CALMORA_SNAPSHOT_FILE ${CALMORA_PACKAGE_DIR}/version)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)

# calmora, the program. The description: a summary line, then lines of at
# most 80 columns (CPack indents each by one).
set(CPACK_DEBIAN_CALMORA_PACKAGE_NAME calmora)
set(CPACK_DEBIAN_CALMORA_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_CALMORA_PACKAGE_SECTION utils)
# Its Depends line comes from dpkg-shlibdeps (dpkg-dev, with file), so it
# names exactly the shared libraries the packaged files are linked against.
set(CPACK_DEBIAN_CALMORA_PACKAGE_SHLIBDEPS ON)
# The bash completion is loaded by bash-completion's loader.
set(CPACK_DEBIAN_CALMORA_PACKAGE_RECOMMENDS bash-completion)
string(CONCAT CPACK_COMPONENT_CALMORA_DESCRIPTION
  "command-line client for the Calmora Managed Service\n"
  "calmora manages the database clusters of one organization on the Calmora\n"
  "Managed Service: it lists regions and clusters and creates, suspends,\n"
  "resumes and terminates clusters. Every run prints one JSON envelope for\n"
  "scripts to read.")
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright
              ${CALMORA_PACKAGE_DIR}/changelog.gz
        DESTINATION share/doc/calmora)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/lintian-overrides
        DESTINATION share/lintian/overrides RENAME calmora)

# calmora-state-service-emulator, the local State Service (component emulator).
include(${PROJECT_SOURCE_DIR}/tools/state-service-emulator/package/Package.cmake)
if(CALMORA_EMULATOR_PACKAGE)
  list(APPEND CPACK_COMPONENTS_ALL emulator)
endif()
include(CPack)
