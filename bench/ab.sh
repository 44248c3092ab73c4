#!/usr/bin/env bash
# Interleaved A/B of two builds of the program on list-clusters from the fake
# server, over HTTP and over HTTPS (nginx with a throwaway CA in front of the
# same server): each round runs both, in alternating order, and the medians
# of wall time and peak memory, the median of the per-round ratios and the
# output's checksum are printed. Every wait is bounded; the servers stop
# with the script.
#
#   bench/ab.sh A_PROGRAM B_PROGRAM FAKE_SERVER CLUSTERS [ROUNDS]
#
# ROUNDS defaults to 20. AB_SCHEMES (default "http https") picks the schemes.
set -euo pipefail

a=$1 b=$2 fake=$3 n=$4 rounds=${5:-20}
schemes=${AB_SCHEMES:-http https}
for tool in python3 /usr/bin/time md5sum openssl; do
  command -v "$tool" >/dev/null || { echo "ab: $tool is missing" >&2; exit 1; }
done

source "$(dirname "$0")/lib.sh"
servers_begin ab
key=$(demo_key)
start_server fake "$fake" --clusters "$n" --lifetime 3000
bytes=$(sed -n 's/.*(\([0-9]*\) bytes of cluster list).*/\1/p' "$work/fake.out")

https_url=
if [[ $schemes == *https* ]]; then
  command -v nginx >/dev/null || { echo "ab: nginx is missing (for https)" >&2; exit 1; }
  make_tls "$work"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  cat >"$work/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx.err;
events {}
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    location / {
      proxy_pass $url;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_buffering off;
    }
  }
}
EOF
  nginx -c "$work/nginx.conf" -p "$work" &
  pids+=($!)
  https_url=https://127.0.0.1:$port
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
fi

# run PROGRAM URL OUT: one run; appends "wall_ms peak_kb" to OUT.times.
run() {
  local start end
  start=$(date +%s%N)
  SSL_CERT_FILE=$work/ca.pem /usr/bin/time -f %M -o "$work/peak" \
    "$1" list-clusters --api-key "$key" --state-service-url "$2" >"$work/out"
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$work/peak") $(md5sum <"$work/out" | cut -d' ' -f1)" >>"$3.times"
}

echo "clusters $n, answer $bytes bytes, $rounds rounds, A=$a B=$b"
for scheme in $schemes; do
  target=$url
  [[ $scheme == https ]] && target=$https_url
  run "$a" "$target" "$work/warm"
  run "$b" "$target" "$work/warm"
  for r in $(seq 1 "$rounds"); do
    if ((r % 2)); then
      run "$a" "$target" "$work/$scheme-a"
      run "$b" "$target" "$work/$scheme-b"
    else
      run "$b" "$target" "$work/$scheme-b"
      run "$a" "$target" "$work/$scheme-a"
    fi
  done
  python3 - "$work/$scheme-a.times" "$work/$scheme-b.times" "$scheme" "$bytes" <<'EOF'
import statistics, sys
a = [l.split() for l in open(sys.argv[1])]
b = [l.split() for l in open(sys.argv[2])]
med = lambda xs: statistics.median(xs)
ta, tb = [int(x[0]) / 1000 for x in a], [int(x[0]) / 1000 for x in b]
ratios = sorted(y / x for x, y in zip(ta, tb))
pa, pb = med([int(x[1]) for x in a]), med([int(x[1]) for x in b])
answer = int(sys.argv[4]) / 1024
sums = {x[2] for x in a} | {x[2] for x in b}
print(f"{sys.argv[3]}: A {med(ta):.1f} ms (min {min(ta):.1f}, max {max(ta):.1f}), "
      f"B {med(tb):.1f} ms (min {min(tb):.1f}, max {max(tb):.1f}), "
      f"B/A median of ratios {med(ratios):.3f} (quartiles {ratios[len(ratios)//4]:.3f}-{ratios[3*len(ratios)//4]:.3f}); "
      f"peak A {pa/1024:.1f} MiB ({pa/answer:.2f}x), B {pb/1024:.1f} MiB ({pb/answer:.2f}x); "
      f"output md5 {' '.join(sorted(sums))}")
EOF
done
