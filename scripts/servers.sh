# Sourced (not run) by the scripts that start servers: a scratch directory
# and the servers started in it, all stopped and gone when the script ends.
#
#   servers_begin NAME        makes $work (/tmp/calmora-NAME.XXXXXX) and the exit trap
#   servers_end               stops every server and removes $work (what the trap does)
#   start_server NAME CMD...  starts CMD (its output in $work/NAME.out and NAME.err),
#                             waits at most 120 s for its "listening on URL" line
#                             and sets $url
#   stop_server               stops the most recently started server
#   demo_key                  prints the emulator's demo API key, from its seed data

calmora_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

servers_begin() {
  work=$(mktemp -d "/tmp/calmora-$1.XXXXXX")
  pids=()
  trap servers_end EXIT
}

servers_end() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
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
  echo "$name did not start:" >&2
  cat "$work/$name.err" >&2
  exit 1
}

stop_server() {
  local pid=${pids[-1]}
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  unset 'pids[-1]'
}

demo_key() {
  node -p 'require(process.argv[1]).apiKeys[0].key' \
    "$calmora_root/tools/state-service-emulator/seed.json"
}
