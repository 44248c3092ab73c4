# Script mode, run at build time: writes OUTPUT_DIR/version, the package's
# version (VERSION+git<date>.<time>.<hash> of the commit being built, in
# UTC; VERSION alone outside a git checkout), and OUTPUT_DIR/changelog.gz,
# the Debian changelog whose one entry is that version. Both are written
# only when the commit changes, so a rebuild repackages nothing else.
set(ENV{TZ} UTC)
execute_process(
  COMMAND git log -1 --format=%cd.%h%n%cD%n%H --date=format-local:%Y%m%d.%H%M%S
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE log OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE rc)
if(rc EQUAL 0 AND log MATCHES "^([0-9]+\\.[0-9]+\\.[0-9a-f]+)\n([^\n]+)\n([0-9a-f]+)$")
  set(version "${VERSION}+git${CMAKE_MATCH_1}")
  set(date "${CMAKE_MATCH_2}")
  set(entry "  * Snapshot of commit ${CMAKE_MATCH_3}.")
else()
  set(version "${VERSION}")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(entry "  * Built outside a git checkout.")
endif()

if(EXISTS ${OUTPUT_DIR}/version AND EXISTS ${OUTPUT_DIR}/changelog.gz)
  file(READ ${OUTPUT_DIR}/version old)
  if(old STREQUAL "${version}\n")
    return()
  endif()
endif()
file(WRITE ${OUTPUT_DIR}/changelog
  "calmora (${version}) unstable; urgency=medium\n\n${entry}\n\n -- ${MAINTAINER}  ${date}\n")
# -n: no name or time stamp in the gzip header.
execute_process(COMMAND gzip -9nf ${OUTPUT_DIR}/changelog RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot compress ${OUTPUT_DIR}/changelog")
endif()
file(WRITE ${OUTPUT_DIR}/version "${version}\n")
