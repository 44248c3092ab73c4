# clang's thread-safety analysis checks the locking rules written on members
# and functions as attributes (src/base/thread_annotations.h), and a broken
# rule fails the build: a warning would let it through. GCC has no such
# analysis; the attributes are empty there.
set(CALMORA_THREAD_SAFETY_FLAGS -Wthread-safety -Werror=thread-safety)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(${CALMORA_THREAD_SAFETY_FLAGS})
endif()

# The build's test of that rule (cmake/ThreadSafetyCheck.cmake): with these
# flags a guarded member read without its mutex must not compile, and the
# same read under the lock must. A clang build checks with its own compiler;
# any other build with clang++-19, and the test is skipped, saying why, where
# there is none.
if(CALMORA_BUILD_TESTS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(calmora_check_compiler ${CMAKE_CXX_COMPILER})
  else()
    find_program(CALMORA_CLANG_19 NAMES clang++-19)
    set(calmora_check_compiler ${CALMORA_CLANG_19})
  endif()
  add_test(NAME build_thread_safety
           COMMAND ${CMAKE_COMMAND} "-DCOMPILER=${calmora_check_compiler}"
                   "-DFLAGS=${CALMORA_THREAD_SAFETY_FLAGS}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/ThreadSafetyCheck.cmake)
  set_tests_properties(build_thread_safety PROPERTIES SKIP_REGULAR_EXPRESSION "-- skipped: ")
endif()
