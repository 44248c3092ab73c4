#!/usr/bin/env bash
# Installs, builds and runs every test, then runs the whole suite a second
# time in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the run (CALMORA_SANITIZE_RUN=0 skips that pass).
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
