#!/usr/bin/env bash
# Installs, checks that every C++ file is as clang-format 19 writes it
# (.clang-format), builds and runs every test, then runs the whole suite a second
# time in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the run (CALMORA_SANITIZE_RUN=0 skips that pass),
# then the threaded list path under ThreadSanitizer in build-tsan: the
# client library's tests and list-clusters over 100,000 clusters from the
# benchmarks' fake server, where any report fails the run too
# (CALMORA_TSAN_RUN=0 skips that pass), and last fuzzes every fuzz target for
# 15 s from its corpus, two at a time, where any finding fails the run
# (CALMORA_FUZZ_RUN=0 skips it).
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
# --Werror: a file clang-format would change fails the run, and the message
# names it; `clang-format-19 -i FILE` rewrites it.
git ls-files -z '*.cc' '*.h' '*.c' | xargs -0 clang-format-19 --dry-run --Werror
phase_done format
# The GCC build that ships: no warning, tests included.
scripts/build.sh -DCALMORA_WERROR=ON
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

if [[ "${CALMORA_TSAN_RUN:-1}" != 0 ]]; then
  tsan_dir=${TSAN_BUILD_DIR:-build-tsan}
  # Only what the pass runs is built. Clang: GCC's ThreadSanitizer does not
  # know the waits of its own standard library as well.
  CC=clang-19 CXX=clang++-19 BUILD_DIR=$tsan_dir \
    BUILD_TARGETS="publicclient_test calmora fake_server" scripts/build.sh \
    -DCALMORA_TSAN=ON -DCALMORA_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
  phase_done "thread sanitizer build"
  source scripts/servers.sh
  servers_begin tsan
  export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"
  ctest --test-dir "$tsan_dir" --output-on-failure -R '^publicclient$'
  # The server is a stand-in: what it might report is not the client's.
  start_server fake env TSAN_OPTIONS=report_bugs=0 "$tsan_dir/bench/fake_server" \
    --clusters 100000 --lifetime 300
  "$tsan_dir/src/cli/calmora" list-clusters --api-key "$(demo_key)" --state-service-url "$url" \
    >"$work/list.out"
  got=$(grep -c '"clusterID"' "$work/list.out" || true)
  [[ $got == 100000 ]] || { echo "tsan: list-clusters printed $got of 100000 clusters" >&2; exit 1; }
  servers_end
  trap - EXIT
  unset TSAN_OPTIONS
  phase_done "thread sanitizer runs"
fi

if [[ "${CALMORA_FUZZ_RUN:-1}" != 0 ]]; then
  # Builds the fuzz targets alone, with clang, in build-fuzz; every target
  # runs for 15 s from its committed corpus, two at a time.
  FUZZ_SECONDS=15 FUZZ_JOBS=2 fuzz/run.sh
  phase_done "fuzz build and 15 s a target"
fi
