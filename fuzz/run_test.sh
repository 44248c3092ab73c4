#!/usr/bin/env bash
# fuzz/run.sh judged on fuzzers that misbehave: stand-in programs in a
# scratch tree (FUZZ_BUILD=0, nothing is built) print what libFuzzer prints,
# or crash on their first input, or cannot start, or leave no figures. Each
# such run must fail the whole run with its line and its report; a run that
# found nothing must not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fuzz"

# A stand-in fuzzer: $1 is what it does; the rest are libFuzzer's arguments.
stand_in() {  # name, behaviour
  cat >"$work/fuzz/fuzz_$1" <<SCRIPT
#!/usr/bin/env bash
prefix=
for a in "\$@"; do [[ \$a == -artifact_prefix=* ]] && prefix=\${a#-artifact_prefix=}; done
case $2 in
  good)
    echo "#2	INITED cov: 12 ft: 13 corp: 3/9b exec/s: 0 rss: 30Mb"
    echo "stat::number_of_executed_units: 1000"
    echo "stat::average_exec_per_sec:     100"
    exit 0 ;;
  crash)
    echo "==42==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x1"
    printf 'boom' >"\${prefix}crash-0123"
    exit 1 ;;
  nostart)
    echo "==42==ERROR: AddressSanitizer failed to allocate 0x10000 bytes"
    exit 1 ;;
  nofigures)
    echo "INFO: Running with entropic power schedule"
    exit 0 ;;
esac
SCRIPT
  chmod +x "$work/fuzz/fuzz_$1"
}
stand_in good good
stand_in crash crash
stand_in nostart nostart
stand_in nofigures nofigures
# fuzz_absent has no program at all.

run() {  # targets...
  rc=0
  FUZZ_BUILD=0 FUZZ_BUILD_DIR="$work" FUZZ_SECONDS=1 FUZZ_JOBS=2 "$here/run.sh" "$@" \
    >"$work/out" 2>&1 || rc=$?
}
fail() {
  echo "FAIL: $*"
  cat "$work/out"
  exit 1
}

run good
((rc == 0)) || fail "a run that found nothing exited $rc"
grep -q '^good  *1000 execs' "$work/out" || fail "no line for the good run"

for t in crash nostart nofigures absent; do
  run good "$t"
  ((rc == 1)) || fail "$t: the run exited $rc"
  grep -q "^$t .*findings 1\$" "$work/out" || fail "$t: no line with its finding"
  grep -q "^$t: " "$work/out" || fail "$t: no report"
  grep -q '^good  *1000 execs' "$work/out" || fail "$t: no line for the good run beside it"
  grep -q '^good: ' "$work/out" && fail "$t: the good run reported as a finding"
done
grep -q 'input .*crash-0123 (base64): Ym9vbQ==' <(run crash; cat "$work/out") ||
  fail "the crash's input is not in its report"
echo "ok"
