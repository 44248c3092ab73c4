# Shared by the benchmark scripts (sourced, not run): a scratch directory
# and the servers started in it, all gone when the script ends.
#
#   bench_begin NAME          makes $work (/tmp/calmora-NAME.XXXXXX) and the exit trap
#   start_server NAME CMD...  starts CMD, waits (at most 120 s) for its
#                             "listening on URL" line and sets $url
#   stop_server               stops the most recently started server
#   make_tls DIR              a throwaway CA (DIR/ca.pem) and a certificate
#                             for 127.0.0.1 it signed (DIR/cert.pem, DIR/key.pem)

bench_begin() {
  work=$(mktemp -d "/tmp/calmora-$1.XXXXXX")
  pids=()
  trap bench_end EXIT
}

bench_end() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}

start_server() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  pids+=("$pid")
  url=
  for _ in $(seq 1 1200); do
    url=$(sed -n 's/^listening on \(https\{0,1\}:[^ ]*\).*/\1/p' "$work/$name.out")
    [[ -n $url ]] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: $name did not start:" >&2
  cat "$work/$name.err" >&2
  exit 1
}

stop_server() {
  local pid=${pids[-1]}
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset 'pids[-1]'
}

make_tls() {
  local dir=$1
  mkdir -p "$dir"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=bench-ca -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -addext basicConstraints=critical,CA:TRUE 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
    -keyout "$dir/key.pem" -out "$dir/req.pem" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' >"$dir/ext"
  openssl x509 -req -in "$dir/req.pem" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
    -CAcreateserial -days 2 -extfile "$dir/ext" -out "$dir/cert.pem" 2>/dev/null
}
