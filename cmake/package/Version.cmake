# Read by cpack when it packages (CPACK_PROJECT_CONFIG_FILE): the snapshot
# version the build wrote (cmake/package/WriteSnapshot.cmake). Packages of
# an earlier version are removed from the build directory first, so
# build/calmora_*.deb names the one just made.
if(EXISTS "${CPACK_CALMORA_SNAPSHOT_FILE}")
  file(READ "${CPACK_CALMORA_SNAPSHOT_FILE}" snapshot)
  string(STRIP "${snapshot}" snapshot)
  set(CPACK_PACKAGE_VERSION "${snapshot}")
endif()
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(name "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  if(name)
    file(GLOB old "${CPACK_OUTPUT_FILE_PREFIX}/${name}_*.deb")
    list(FILTER old EXCLUDE REGEX "/${name}_${CPACK_PACKAGE_VERSION}_[^/]*\\.deb$")
    if(old)
      file(REMOVE ${old})
    endif()
  endif()
endforeach()
