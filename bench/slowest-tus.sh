#!/usr/bin/env bash
# Prints the slowest translation units of a build, from its .ninja_log:
# seconds and object file, slowest first.
#
#   bench/slowest-tus.sh [BUILD_DIR or .ninja_log] [COUNT]    (defaults: build, 15)
#
# Ninja appends a line per command it runs, so a rebuilt object has several;
# the last one counts. The figures are wall-clock times of each compiler run:
# on a loaded machine they grow with the load, and a ccache hit takes almost
# nothing, so compare logs of clean builds without ccache
# (CCACHE_DISABLE=1 cmake --build DIR after rm -rf DIR).
set -euo pipefail
log=${1:-build}
[[ -d "$log" ]] && log=$log/.ninja_log
count=${2:-15}
[[ -r "$log" ]] || { echo "no ninja log at $log" >&2; exit 1; }
head -n1 "$log" | grep -q '^# ninja log v[5-9]' || { echo "$log: not a ninja log (v5 or later)" >&2; exit 1; }

awk -F'\t' 'NR > 1 && $4 ~ /\.o$/ { ms[$4] = $2 - $1 }
  END { for (o in ms) printf "%d\t%s\n", ms[o], o }' "$log" |
  sort -t$'\t' -k1,1nr | head -n "$count" |
  awk -F'\t' '{ printf "%7.1f s  %s\n", $1 / 1000, $2 }'
