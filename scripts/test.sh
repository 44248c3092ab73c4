#!/usr/bin/env bash
# Installs, checks that every C++ file is as clang-format 19 writes it
# (.clang-format), builds and runs every test, then, in two lanes side by
# side (one after the other where the memory is short): the whole suite a
# second time in build-asan, with AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails the run
# (CALMORA_SANITIZE_RUN=0 skips that pass); and the threaded list path under
# ThreadSanitizer in build-tsan: the client library's tests and
# list-clusters over 100,000 clusters from the benchmarks' fake server,
# where any report fails the run too (CALMORA_TSAN_RUN=0 skips that pass),
# followed by every fuzz target for 15 s from its corpus, as many at a time
# as there are cores, where any finding fails the run (CALMORA_FUZZ_RUN=0
# skips it).
# Each phase prints how long it took, so a slow run shows where its time went.
set -euo pipefail
cd "$(dirname "$0")/.."

phase_start=$SECONDS
phase_done() {
  echo "-- $1: $((SECONDS - phase_start)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
  phase_start=$SECONDS
}

# Compile jobs: one a core, as far as the free memory lets them (1 GiB
# counted a compiler: the largest unity batches take up to 1.2 GiB, most
# far less).
cores=$(nproc)
jobs=$(awk -v cores="$cores" '/^MemAvailable:/ {
  j = int($2 / 1048576); if (j > cores) j = cores; if (j < 1) j = 1; print j }' /proc/meminfo)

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
  servers_end
  trap - EXIT
  unset TSAN_OPTIONS
  phase_done "thread sanitizer runs"
}

fuzz_pass() {
  # Builds the fuzz targets alone, with clang, in build-fuzz; every target
  # runs for 15 s from its committed corpus, as many at a time as there are
  # cores (fuzz/run.sh's default).
  FUZZ_SECONDS=15 JOBS=$CMAKE_BUILD_PARALLEL_LEVEL fuzz/run.sh
  phase_done "fuzz build and 15 s a target"
}

# Two lanes of about the same length: the sanitizer pass, and the thread
# sanitizer pass followed by the fuzz pass.
lane_a=()
lane_b=()
[[ "${CALMORA_SANITIZE_RUN:-1}" == 0 ]] || lane_a+=(sanitizer)
[[ "${CALMORA_TSAN_RUN:-1}" == 0 ]] || lane_b+=(tsan)
[[ "${CALMORA_FUZZ_RUN:-1}" == 0 ]] || lane_b+=(fuzz)
run_lane() {
  local p
  for p; do "${p}_pass"; done
}
if ((${#lane_a[@]} && ${#lane_b[@]})) && ((jobs >= 4)); then
  # Side by side, each lane with half the jobs, each writing to a log of its
  # own that is printed when it is done.
  export CMAKE_BUILD_PARALLEL_LEVEL=$((jobs / 2))
  logs=()
  lane_pids=()
  for lane in lane_a lane_b; do
    declare -n passes=$lane
    logs+=("/tmp/calmora-test-$(IFS=+; echo "${passes[*]}").$$.log")
    run_lane "${passes[@]}" >"${logs[-1]}" 2>&1 &
    lane_pids+=($!)
  done
  failed=0
  for i in 0 1; do
    wait "${lane_pids[i]}" || failed=1
    cat "${logs[i]}"
    rm -f "${logs[i]}"
  done
  phase_done "the two lanes side by side ($CMAKE_BUILD_PARALLEL_LEVEL jobs each)"
  ((failed == 0)) || { echo "a sanitizer or fuzz pass failed (see above)" >&2; exit 1; }
else
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
  run_lane "${lane_a[@]}" "${lane_b[@]}"
fi
