#!/usr/bin/env bash
# The fuzz targets under libFuzzer, built by clang 19 with AddressSanitizer
# and UndefinedBehaviorSanitizer (leak checks on) into their own tree.
#
#   fuzz/run.sh [target...]           fuzzes each target (all when none is named)
#                                     for $FUZZ_SECONDS (300) seconds, $FUZZ_JOBS (1)
#                                     at a time, and prints one line per target;
#                                     exits 1 if any target found something,
#                                     could not run, or left no figures
#   fuzz/run.sh merge [target...]     adds to corpus/<name>/ what the runs found
#                                     that reaches code the corpus does not
#   fuzz/run.sh coverage [target...]  line coverage of src/ by the committed
#                                     corpora (clang source-based coverage)
#
# The tree is $FUZZ_BUILD_DIR (build-fuzz); each run starts from the committed
# corpus/<name>/ and what earlier runs added in $FUZZ_BUILD_DIR/corpus/<name>/,
# writes its log to logs/<name>.log there, the inputs it stopped on to
# findings/<name>/ and a line to campaign.tsv (executions add up over runs).
# The coverage tree is $FUZZ_COV_DIR (build-fuzz-cov). FUZZ_BUILD=0 runs the
# programs already in the tree without configuring or building it.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fuzz
case "${1:-}" in
  merge | coverage) mode=$1; shift ;;
esac
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in fuzz/*_fuzz.cc; do
    f=${f#fuzz/}
    targets+=("${f%_fuzz.cc}")
  done
fi
build=${FUZZ_BUILD_DIR:-build-fuzz}
cov=${FUZZ_COV_DIR:-build-fuzz-cov}
# libFuzzer, the static sanitizer runtimes and the coverage tools come with
# clang, whatever compiler the environment names for the rest.
export CC=clang-19 CXX=clang++-19
export TZ=UTC

configure_and_build() {  # dir, cmake arguments...
  local dir=$1
  shift
  [[ ${FUZZ_BUILD:-1} != 0 ]] || return 0
  cmake -S . -B "$dir" -G Ninja -DCALMORA_BUILD_FUZZ=ON -DCALMORA_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" --target "${targets[@]/#/fuzz_}" -j"${JOBS:-2}"
}

if [[ $mode == coverage ]]; then
  # -O0: nothing folded away, so each line counts as written.
  configure_and_build "$cov" -DCALMORA_FUZZ_ENGINE=replay -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 \
    "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate
  rm -rf "$cov/profiles"
  mkdir -p "$cov/profiles"
  objects=()
  for t in "${targets[@]}"; do
    LLVM_PROFILE_FILE="$cov/profiles/$t.profraw" "$cov/fuzz/fuzz_$t" "fuzz/corpus/$t" >/dev/null
    objects+=(-object "$cov/fuzz/fuzz_$t")
  done
  llvm-profdata-19 merge -sparse "$cov"/profiles/*.profraw -o "$cov/corpora.profdata"
  # objects[0] is "-object": the first program is named without it.
  cov_args=("${objects[@]:1}" -instr-profile="$cov/corpora.profdata"
    -ignore-filename-regex='(^/usr/|/fuzz/|/generated/|_test\.cc$)')
  llvm-cov-19 show "${cov_args[@]}" -format=html -output-dir="$cov/html" >/dev/null
  # File, lines, lines not run, share run.
  llvm-cov-19 report "${cov_args[@]}" |
    awk -v root="$PWD/" 'NR > 2 && $1 != "TOTAL" && NF >= 10 {
      sub(root, "", $1); printf "%-48s %6d %6d %8s\n", $1, $8, $9, $10 }'
  echo "per line: $cov/html/index.html"
  exit 0
fi

# -O1 and line tables: fast enough to fuzz, quick to compile, and reports
# still name file and line. Assertions stay on.
configure_and_build "$build" -DCALMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
mkdir -p "$build/logs" "$build/status"

if [[ $mode == merge ]]; then
  for t in "${targets[@]}"; do
    [[ -d "$build/corpus/$t" ]] || continue
    mkdir -p "fuzz/corpus/$t"
    "$build/fuzz/fuzz_$t" -merge=1 "fuzz/corpus/$t" "$build/corpus/$t" >"$build/logs/$t.merge.log" 2>&1 ||
      { echo "$t: merge failed, see $build/logs/$t.merge.log"; exit 1; }
    echo "$t: $(grep -o 'MERGE-OUTER: [0-9]* new files' "$build/logs/$t.merge.log")"
  done
  exit 0
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seconds=${FUZZ_SECONDS:-300}

# One target's run. Whatever happens, it ends with the target's line, its
# line in campaign.tsv and its status: status/<name>.ok, or status/<name>.fail
# with the report. A run counts as a finding when it left an input, when the
# fuzzer stopped with a failure (a crash on a committed input, a fuzzer that
# cannot start), and when its log lacks a figure (it never ran its inputs).
# Nothing in here stops it early: a job that died silently would pass for
# one that found nothing.
fuzz_one() (
  set +e +o pipefail
  t=$1
  log="$build/logs/$t.log" found="$build/findings/$t"
  mkdir -p "$build/corpus/$t" "$found"
  before=$(find "$found" -type f ! -name 'slow-unit-*' | wc -l)
  seeds=()
  [[ -d "fuzz/corpus/$t" ]] && seeds=("fuzz/corpus/$t")
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$found/" "$build/corpus/$t" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  corp=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  # An input that ran long without hanging (libFuzzer keeps it as
  # slow-unit-*) is no finding: a stalled or starved machine makes those.
  findings=$(($(find "$found" -type f ! -name 'slow-unit-*' | wc -l) - before))
  why=
  if ((findings > 0)); then
    why="$findings new input(s) in $found/"
  elif ((rc != 0)); then
    why="the fuzzer stopped with status $rc and left no input"
  elif [[ -z $execs || -z $rate || -z $cov || -z $corp ]]; then
    why="its log lacks a figure (executions, rate, coverage or corpus)"
  fi
  [[ -z $why ]] || ((findings > 0)) || findings=1
  printf '%-12s %10s execs %7s exec/s  cov %6s  corpus %6s  findings %s\n' \
    "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${corp:-?}" "$findings"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(date -u +%FT%TZ)" "$t" "$seconds" "${execs:-0}" \
    "${cov:-0}" "${corp:-0}" "$findings" >>"$build/campaign.tsv"
  if [[ -n $why ]]; then
    { echo "$t: $why"; report "$t" "$log" "$found"; } >"$build/status/$t.fail"
  else
    : >"$build/status/$t.ok"
  fi
)

# What a target stopped on, from its log: the sanitizer's or libFuzzer's
# report (or the log's end when there is none), so that a run whose tree is
# gone still tells what it found.
report() {  # target, log, findings directory
  local first input
  echo "$1: see $2 and $3/"
  first=$(grep -n -m1 -E '^==[0-9]+== *(ERROR|ALARM)|deadly signal|out-of-memory|runtime error|check failed' "$2" |
    cut -d: -f1)
  if [[ -n $first ]]; then
    # From a few lines before: what the target printed about its input.
    sed -n "$((first > 4 ? first - 4 : 1)),$((first + 40))p" "$2"
  else
    tail -n 30 "$2"
  fi
  for input in $(ls -t "$3" | grep -v '^slow-unit-' | head -n 3); do
    echo "input $3/$input (base64): $(head -c 4096 "$3/$input" | base64 -w0)"
  done
}

rm -f "$build"/status/*
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= ${FUZZ_JOBS:-1})); do wait -n || true; done
  fuzz_one "$t" &
done
wait
failed=0
for t in "${targets[@]}"; do
  if [[ -f "$build/status/$t.fail" ]]; then
    cat "$build/status/$t.fail"
    failed=1
  elif [[ ! -f "$build/status/$t.ok" ]]; then
    echo "$t: its run ended without a status; see $build/logs/$t.log"
    failed=1
  fi
done
exit "$failed"
