#!/usr/bin/env bash
# Installs, builds and runs every test, then runs the whole suite a second
# time in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the run (CALMORA_SANITIZE_RUN=0 skips that pass),
# and last fuzzes every fuzz target for 15 s from its corpus, two at a time,
# where any finding fails the run (CALMORA_FUZZ_RUN=0 skips it).
# Each phase prints how long it took, so a slow run shows where its time went.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$SECONDS
phase_done() {
  echo "-- $1: $((SECONDS - phase_start)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  phase_start=$SECONDS
}

scripts/install.sh
phase_done install
scripts/build.sh
phase_done build
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2
phase_done tests

if [[ "${CALMORA_SANITIZE_RUN:-1}" != 0 ]]; then
  asan_dir=${ASAN_BUILD_DIR:-build-asan}
  # Line tables (-g1) are all a sanitizer report needs for its file:line
  # stack traces; full debug information makes every object a sixth larger
  # and its compilation slower, and nobody steps through this build.
  BUILD_DIR=$asan_dir scripts/build.sh -DCALMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1
  phase_done "sanitizer build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan_dir" --output-on-failure -j2
  phase_done "sanitizer tests"
fi

if [[ "${CALMORA_FUZZ_RUN:-1}" != 0 ]]; then
  # Builds the fuzz targets alone, with clang, in build-fuzz.
  FUZZ_SECONDS=15 FUZZ_JOBS=2 fuzz/run.sh
  phase_done "fuzz build and 15 s a target"
fi
