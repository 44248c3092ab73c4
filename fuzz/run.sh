#!/usr/bin/env bash
# Builds the fuzz targets with the AFL++ compiler (gcc mode) into build-fuzz-afl (or
# $AFL_BUILD_DIR) and fuzzes each named target (all when none is named) for
# $FUZZ_SECONDS seconds, one after the other, starting from corpus/<name>.
# Findings and statistics stay in $AFL_BUILD_DIR/findings/<name>; see
# README.md for folding new inputs back into the corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
# The fuzzer is only needed here, not by the build or the tests.
if ! command -v afl-fuzz >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq afl++
fi
build=${AFL_BUILD_DIR:-build-fuzz-afl}
seconds=${FUZZ_SECONDS:-300}
targets=("$@")
((${#targets[@]})) || targets=(cmdline flagvalue objectid records graphql fragments cron)

CC=afl-gcc CXX=afl-g++ cmake -S . -B "$build" -G Ninja \
  -DCALMORA_BUILD_FUZZ=ON -DCALMORA_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}" -j"${JOBS:-2}"

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 TZ=UTC
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  out="$build/findings/$t"
  rm -rf "$out"
  afl-fuzz -V "$seconds" -i "fuzz/corpus/$t" -o "$out" -t 1000 -m none -- "$build/fuzz/fuzz_$t" @@ \
    >"$build/findings/$t.log" 2>&1 || { echo "$t: afl-fuzz failed, see $build/findings/$t.log"; continue; }
  grep -E '^(run_time|execs_done|execs_per_sec|corpus_count|saved_crashes|saved_hangs) ' \
    "$out/default/fuzzer_stats" | sed "s/^/$t: /"
done
