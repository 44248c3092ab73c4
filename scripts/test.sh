#!/usr/bin/env bash
# Installs, checks that every C++ file is as clang-format 19 writes it
# (.clang-format), builds and runs every test, then two passes side by side
# (one after the other where the memory is short): the whole suite a second
# time in build-asan, with AddressSanitizer and UndefinedBehaviorSanitizer,
# where any report fails the run (CALMORA_SANITIZE_RUN=0 skips that pass),
# and the threaded list path under ThreadSanitizer in build-tsan: the client
# library's tests and list-clusters over 100,000 clusters from the
# benchmarks' fake server, where any report fails the run too
# (CALMORA_TSAN_RUN=0 skips that pass). Last it fuzzes every fuzz target for
# 15 s from its corpus, as many at a time as there are cores, where any
# finding fails the run (CALMORA_FUZZ_RUN=0 skips it).
# Each phase prints how long it took, so a slow run shows where its time went.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$SECONDS
phase_done() {
  echo "-- $1: $((SECONDS - phase_start)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  phase_start=$SECONDS
}

# Compile jobs: one a core, as far as the free memory lets them (the largest
# unity batches take up to about 1.2 GiB a compiler; 1.5 GiB are counted).
cores=$(nproc)
jobs=$(awk -v cores="$cores" '/^MemAvailable:/ {
  j = int($2 / (1.5 * 1048576)); if (j > cores) j = cores; if (j < 1) j = 1; print j }' /proc/meminfo)

scripts/install.sh
phase_done install
# --Werror: a file clang-format would change fails the run, and the message
# names it; `clang-format-19 -i FILE` rewrites it.
git ls-files -z '*.cc' '*.h' '*.c' | xargs -0 clang-format-19 --dry-run --Werror
phase_done format
# The GCC build that ships: no warning, tests included.
CMAKE_BUILD_PARALLEL_LEVEL=$jobs scripts/build.sh -DCALMORA_WERROR=ON
phase_done "build ($jobs jobs)"
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$cores"
phase_done tests

asan_dir=${ASAN_BUILD_DIR:-build-asan}
tsan_dir=${TSAN_BUILD_DIR:-build-tsan}

sanitizer_pass() {
  # Line tables (-g1) are all a sanitizer report needs for its file:line
  # stack traces; full debug information makes every object a sixth larger
  # and its compilation slower, and nobody steps through this build.
  BUILD_DIR=$asan_dir scripts/build.sh -DCALMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1
  phase_done "sanitizer build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan_dir" --output-on-failure -j"$cores"
  phase_done "sanitizer tests"
}

tsan_pass() {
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
  phase_done "thread sanitizer runs"
}

passes=()
[[ "${CALMORA_SANITIZE_RUN:-1}" == 0 ]] || passes+=(sanitizer)
[[ "${CALMORA_TSAN_RUN:-1}" == 0 ]] || passes+=(tsan)
if ((${#passes[@]} == 2 && jobs >= 4)); then
  # Side by side, each pass with half the jobs, each writing to a log of its
  # own that is printed when it is done.
  export CMAKE_BUILD_PARALLEL_LEVEL=$((jobs / 2))
  declare -A pid
  for p in "${passes[@]}"; do
    "${p}_pass" >"/tmp/calmora-test-$p.$$.log" 2>&1 &
    pid[$p]=$!
  done
  failed=()
  for p in "${passes[@]}"; do
    wait "${pid[$p]}" || failed+=("$p")
    echo "== $p pass:"
    cat "/tmp/calmora-test-$p.$$.log"
    rm -f "/tmp/calmora-test-$p.$$.log"
  done
  phase_done "sanitizer passes side by side ($CMAKE_BUILD_PARALLEL_LEVEL jobs each)"
  ((${#failed[@]} == 0)) || { echo "failed: ${failed[*]} pass" >&2; exit 1; }
else
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
  for p in "${passes[@]}"; do
    # In a subshell: the pass's servers stop when it ends.
    ("${p}_pass")
  done
  phase_start=$SECONDS
fi
unset CMAKE_BUILD_PARALLEL_LEVEL

if [[ "${CALMORA_FUZZ_RUN:-1}" != 0 ]]; then
  # Builds the fuzz targets alone, with clang, in build-fuzz; every target
  # runs for 15 s from its committed corpus, as many at a time as there are
  # cores (fuzz/run.sh's default).
  FUZZ_SECONDS=15 JOBS=$jobs fuzz/run.sh
  phase_done "fuzz build and 15 s a target"
fi
