#!/usr/bin/env bash
# Builds a Release tree with the benchmarks, starts the servers on 127.0.0.1,
# measures the program against its references side by side in one run, prints
# the table (markdown) and stops the servers. Every wait and every run count
# is bounded.
#
#   bench/run.sh                   the whole table
#   BENCH_QUICK=1 bench/run.sh     fewer runs and no 1,000,000-cluster answer
#
# Environment: BENCH_BUILD (default build-bench), BENCH_RUNS (runs per
# whole-process figure, default 20), BENCH_TABLE (where the table is also
# written, default $BENCH_BUILD/bench-table.md).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
runs=${BENCH_RUNS:-20}
quick=${BENCH_QUICK:-0}
table=${BENCH_TABLE:-$build/bench-table.md}
if [[ $quick == 1 ]]; then runs=${BENCH_RUNS:-5}; fi

for tool in cmake ninja hyperfine curl node openssl python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install.sh)" >&2; exit 1; }
done

echo "== building ($build, Release)" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCALMORA_BUILD_BENCH=ON \
  -DCALMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target calmora codec_bench client_bench envelope_bench fake_server \
  startup_floor startup_floor_c floor_http_client floor_https_client list_ceiling >&2

calmora=$build/src/cli/calmora
floor=$build/bench/startup_floor
floor_c=$build/bench/startup_floor_c
http_client=$build/bench/floor_http_client
https_client=$build/bench/floor_https_client
fake=$build/bench/fake_server
ceiling=$build/bench/list_ceiling
emulator=$root/tools/state-service-emulator/server.js

source "$root/bench/lib.sh"
servers_begin bench

# hf NAME RUNS CMD...: hyperfine without a shell, results in $work/NAME.json.
# Each command is one argument string. WARMUP (default 2) runs are not timed.
hf() {
  local name=$1 n=$2
  shift 2
  hyperfine -N --style none --warmup "${WARMUP:-2}" --runs "$n" --export-json "$work/$name.json" "$@" \
    >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; exit 1; }
}

# peak NAME RUNS CMD...: the median over RUNS of the peak resident set in KiB (GNU time).
peak() {
  local name=$1 n=$2
  shift 2
  for _ in $(seq 1 "$n"); do
    /usr/bin/time -f '%M' -o "$work/time.tmp" "$@" >/dev/null 2>&1
    cat "$work/time.tmp"
  done | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}' >"$work/$name.peak"
}

# --- 1. start-up ------------------------------------------------------------
echo "== start-up" >&2
hf startup "$((runs * 2))" "$floor_c" "$calmora version" "$calmora --help" "$floor"
peak floor_c 5 "$floor_c"
peak floor 5 "$floor"
peak version 5 "$calmora" version
peak help 5 "$calmora" --help

# --- 2. one service command -------------------------------------------------
key=$(demo_key)
cluster_id=f1c71897-9b86-4e56-8032-3f739a4e9906 # an active cluster of the seed

# The exact requests the program sends, recorded once, so that curl replays
# the same headers and bodies.
mkdir -p "$work/rec"
start_server record "$fake" --clusters 10 --record "$work/rec" --lifetime 300
"$calmora" list-regions --api-key "$key" --state-service-url "$url" >"$work/regions.out"
"$calmora" list-clusters --cluster-id "$cluster_id" --api-key "$key" --state-service-url "$url" \
  >"$work/cluster.out"
"$calmora" list-clusters --api-key "$key" --state-service-url "$url" >"$work/clusters.out"
stop_server
for f in regions cluster clusters; do
  grep -q '"status": "success"' "$work/$f.out" || {
    echo "bench: calmora $f did not succeed against the fake server:" >&2
    cat "$work/$f.out" >&2
    exit 1
  }
done
for i in 0 1 2 3 4; do
  [[ -f $work/rec/$i.body ]] || { echo "bench: request $i was not recorded" >&2; exit 1; }
done
# curl NAME: one curl process posting recorded requests I... on one connection.
curl_cmd() {
  local target=$1
  shift
  local cmd="curl -s --fail"
  local first=1
  for i in "$@"; do
    ((first)) || cmd+=" --next -s --fail"
    first=0
    cmd+=" -o /dev/null -X POST -H @$work/rec/$i.headers --data-binary @$work/rec/$i.body $target/public"
  done
  echo "$cmd"
}

services=(emulator fake)
for s in "${services[@]}"; do
  echo "== service commands against the $s" >&2
  if [[ $s == emulator ]]; then
    start_server emulator node "$emulator" --port 0 --state "$work/emulator-state.json"
  else
    start_server fake "$fake" --clusters 10 --lifetime 600
  fi
  # The replayed requests must get real answers, or the comparison means nothing.
  for i in 0 2; do
    out=$(curl -s --fail -X POST -H @"$work/rec/$i.headers" --data-binary @"$work/rec/$i.body" \
      "$url/public")
    [[ $out == *'"data"'* && $out != *'"errors"'* ]] || {
      echo "bench: replayed request $i got: ${out:0:300}" >&2
      exit 1
    }
  done
  args="--api-key $key --state-service-url $url"
  hf "svc-$s" "$runs" \
    "$calmora list-regions $args" "$(curl_cmd "$url" 0)" \
    "$calmora list-clusters --cluster-id $cluster_id $args" "$(curl_cmd "$url" 1 2)" \
    "$http_client $url/public $work/rec/0.headers $work/rec/0.body"
  peak "regions-$s" 5 "$calmora" list-regions --api-key "$key" --state-service-url "$url"
  peak "cluster-$s" 5 "$calmora" list-clusters --cluster-id "$cluster_id" --api-key "$key" \
    --state-service-url "$url"
  # shellcheck disable=SC2046
  peak "curl-regions-$s" 5 $(curl_cmd "$url" 0)
  # shellcheck disable=SC2046
  peak "curl-cluster-$s" 5 $(curl_cmd "$url" 1 2)
  stop_server
done

# --- 2b. one service command over HTTPS --------------------------------------
# The emulator behind a certificate of a throwaway CA. The program trusts it
# through a hashed certificate directory holding the system's links and the
# CA's (SSL_CERT_FILE pointing nowhere), which is the work it does with the
# system store; the C client loads the CA file alone; curl gets --cacert.
echo "== list-regions over https" >&2
make_tls "$work/tls"
mkdir -p "$work/tls/certs"
for link in /etc/ssl/certs/*.[0-9]; do ln -s "$(readlink -f "$link")" "$work/tls/certs/${link##*/}"; done
cp "$work/tls/ca.pem" "$work/tls/certs/$(openssl x509 -hash -noout -in "$work/tls/ca.pem").0"
start_server tls node "$emulator" --port 0 --state "$work/emulator-tls-state.json" \
  --tls-cert "$work/tls/cert.pem" --tls-key "$work/tls/key.pem"
args="--api-key $key --state-service-url $url"
SSL_CERT_FILE=$work/tls/none SSL_CERT_DIR=$work/tls/certs \
  "$calmora" list-regions $args >"$work/https.out"
grep -q '"status": "success"' "$work/https.out" || { echo "bench: https list-regions:" >&2; cat "$work/https.out" >&2; exit 1; }
"$https_client" "$url/public" "$work/rec/0.headers" "$work/rec/0.body" "$work/tls/ca.pem" >/dev/null ||
  { echo "bench: the https C client failed" >&2; exit 1; }
SSL_CERT_FILE=$work/tls/none SSL_CERT_DIR=$work/tls/certs hf https "$runs" \
  "$calmora list-regions $args" \
  "$https_client $url/public $work/rec/0.headers $work/rec/0.body $work/tls/ca.pem" \
  "$(curl_cmd "$url" 0) --cacert $work/tls/ca.pem"
SSL_CERT_FILE=$work/tls/ca.pem hf https-file "$runs" "$calmora list-regions $args"
stop_server

# --- 3. big answers ---------------------------------------------------------
sizes=(10 1000 100000 1000000)
[[ $quick == 1 ]] && sizes=(10 1000 100000)
for n in "${sizes[@]}"; do
  if ((n >= 1000000)); then
    # Projected from the 100,000-cluster peak; skipped rather than pushing a
    # shared machine into swapping or the OOM killer.
    need=$(($(cat "$work/big-100000.peak") * 10 * 2))
    avail=$(awk '/MemAvailable/ {print $2}' /proc/meminfo)
    if ((avail < need)); then
      echo "bench: skipping $n clusters: $((need / 1024)) MiB wanted, $((avail / 1024)) MiB available" >&2
      echo "$need $avail" >"$work/big-$n.skipped"
      continue
    fi
  fi
  echo "== list-clusters over $n clusters" >&2
  start_server "big-$n" "$fake" --clusters "$n" --lifetime 900
  sed -n 's/.*(\([0-9]*\) bytes of cluster list).*/\1/p' "$work/big-$n.out" >"$work/big-$n.bytes"
  r=$runs w=2 pr=3
  ((n >= 100000)) && r=5 w=1
  ((n >= 1000000)) && r=2 w=0 pr=1
  args="--api-key $key --state-service-url $url"
  "$calmora" list-clusters $args >"$work/big-$n.answer"
  got=$(grep -c '"clusterID"' "$work/big-$n.answer" || true)
  [[ $got == "$n" ]] || { echo "bench: list-clusters over $n printed $got clusters" >&2; exit 1; }
  # The ceiling reads the same answer from a file and must print the same.
  curl -s --fail -o "$work/answer-$n.json" -X POST -H @"$work/rec/4.headers" \
    --data-binary @"$work/rec/4.body" "$url/public"
  cmp -s "$work/big-$n.answer" <("$ceiling" "$work/answer-$n.json") ||
    { echo "bench: the ceiling's output over $n clusters differs from calmora's" >&2; exit 1; }
  rm -f "$work/big-$n.answer"
  WARMUP=$w hf "big-$n" "$r" "$calmora list-clusters $args" "$(curl_cmd "$url" 3 4)" \
    "$http_client $url/public $work/rec/4.headers $work/rec/4.body" "$ceiling $work/answer-$n.json"
  rm -f "$work/answer-$n.json"
  peak "big-$n" "$pr" "$calmora" list-clusters --api-key "$key" --state-service-url "$url"
  stop_server
done

# --- 4. micro-benchmarks ----------------------------------------------------
echo "== micro-benchmarks" >&2
for b in codec_bench client_bench envelope_bench; do
  "$build/bench/$b" --benchmark_min_time=0.3 --benchmark_format=json \
    --benchmark_out="$work/$b.json" --benchmark_out_format=json >/dev/null 2>"$work/$b.err" || {
    cat "$work/$b.err" >&2
    exit 1
  }
done

# --- the table --------------------------------------------------------------
python3 "$root/bench/table.py" "$work" "$quick" "${sizes[@]}" | tee "$table"
echo "(table also written to $table)" >&2
