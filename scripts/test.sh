#!/usr/bin/env bash
# Installs, builds and runs every test, then runs the whole suite a second
# time in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the run (CALMORA_SANITIZE_RUN=0 skips that pass).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2

if [[ "${CALMORA_SANITIZE_RUN:-1}" != 0 ]]; then
  asan_dir=${ASAN_BUILD_DIR:-build-asan}
  BUILD_DIR=$asan_dir scripts/build.sh -DCALMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan_dir" --output-on-failure -j2
fi
