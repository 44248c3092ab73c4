# Run by the test build_thread_safety (cmake/ThreadSafety.cmake) with
# COMPILER, FLAGS (the thread-safety flags of a clang build) and SOURCE_DIR:
# compiles cmake/thread_safety_fixture.cc once as it is, which must pass
# without a word, and once with CALMORA_UNGUARDED, whose read of a guarded
# member without its mutex must fail with the analysis's error.
if(NOT COMPILER)
  message(STATUS "skipped: no clang++-19, so nothing here checks the thread-safety rule")
  return()
endif()
set(fixture ${SOURCE_DIR}/cmake/thread_safety_fixture.cc)
set(compile ${COMPILER} -std=c++23 -fsyntax-only ${FLAGS} -I${SOURCE_DIR}/src ${fixture})

execute_process(COMMAND ${compile} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "the fixture with its lock does not compile cleanly (${rc}):\n${out}")
endif()

execute_process(COMMAND ${compile} -DCALMORA_UNGUARDED RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "a guarded member read without its mutex compiles:\n${out}")
endif()
if(NOT out MATCHES "requires holding mutex 'mu_'" OR NOT out MATCHES "-Werror,-Wthread-safety")
  message(FATAL_ERROR "the unguarded read fails for another reason (${rc}):\n${out}")
endif()
message(STATUS "an unguarded read fails to compile, as it must:\n${out}")
