# Test code is compiled with light optimisation (-O1) whatever the build: the
# tests run in seconds either way, and GoogleTest's macros and the tables of
# cases cost a third more to compile at -O2. The code under test keeps the
# build's own flags. Debug builds are left as they are.
function(calmora_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
endfunction()

# calmora_unit(NAME DIRS dir... DEPS target... PCH header...)
#
# Declares one library made of every .cc file in the listed directories
# (relative to the calling CMakeLists.txt), leaving out *_test.cc, *_fuzz.cc
# and main.cc. The *_test.cc files of the same directories form the unit's
# test executable NAME_test, registered with CTest.
#
# PCH names headers (relative to src/) that most files of the unit include
# and that cost seconds to parse each time: in a build file by file
# (-DCMAKE_UNITY_BUILD=OFF) the library and its tests are compiled with them
# precompiled (the tests with GoogleTest's as well). A unity build parses
# them once a batch anyway, and there writing the precompiled headers cost
# more than they saved (a quarter of the CPU time of the whole build).
function(calmora_unit name)
  cmake_parse_arguments(U "" "" "DIRS;DEPS;TEST_DEPS;PCH" ${ARGN})
  if(NOT U_DIRS)
    set(U_DIRS .)
  endif()
  set(srcs)
  set(tests)
  foreach(dir ${U_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cc)
    foreach(f ${found})
      if(f MATCHES "_test\\.cc$")
        list(APPEND tests ${f})
      elseif(NOT f MATCHES "(_fuzz\\.cc|/main\\.cc)$")
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  set(pch)
  if(CMAKE_UNITY_BUILD)
    set(U_PCH)
  endif()
  foreach(h ${U_PCH})
    list(APPEND pch ${PROJECT_SOURCE_DIR}/src/${h})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    if(pch)
      target_precompile_headers(${name} PRIVATE ${pch})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${U_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${U_DEPS})
  endif()
  if(CALMORA_BUILD_TESTS AND tests)
    add_executable(${name}_test ${tests})
    # http_testing: the in-process servers of base/http/testing.h.
    target_link_libraries(${name}_test PRIVATE ${name} ${U_TEST_DEPS}
                          $<TARGET_NAME_IF_EXISTS:http_testing> GTest::gmock GTest::gtest_main)
    if(pch)
      target_precompile_headers(${name}_test PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${pch})
    endif()
    calmora_test_code(${name}_test)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "CALMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};CALMORA_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()
endfunction()
