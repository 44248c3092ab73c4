#!/usr/bin/env bash
# Writes src/cli/startup.order: the program's functions that short commands
# run, in the order of the commands below (version first), for the link to
# place side by side (see src/cli/CMakeLists.txt). Names the optimiser makes
# (.isra, .constprop clones) differ between -O2 and -O3, so the list joins
# what each build tree given runs; by default the default build (build/)
# and the benchmarks' (build-bench/). Needs valgrind and node.
#
#   scripts/startup-order.sh [BUILD_DIR...]
#
# A list that has fallen behind the code costs only speed: names that are
# gone are passed over, and new functions land wherever the link puts them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dirs=("$@")
((${#dirs[@]})) || dirs=(build build-bench)

source scripts/servers.sh
servers_begin startup-order
start_server emulator node tools/state-service-emulator/server.js --port 0 \
  --state "$work/emulator-state.json"
key=$(demo_key)

commands=(
  "version"
  "--help"
  "help list-clusters"
  "list-regions" # no key: the error envelope
  "list-regions --api-key $key --state-service-url $url"
  "list-clusters --api-key $key --state-service-url $url"
)

for dir in "${dirs[@]}"; do
  bin=$(cd "$dir/src/cli" && pwd)/calmora
  [[ -x $bin ]] || { echo "startup-order: no $bin" >&2; exit 1; }
  for i in "${!commands[@]}"; do
    read -r -a args <<<"${commands[$i]}"
    valgrind --tool=callgrind --callgrind-out-file="$work/$(basename "$dir").$i.out" \
      --demangle=no --compress-strings=no --compress-pos=no "$bin" "${args[@]}" \
      >"$work/out" 2>"$work/valgrind.err" || { cat "$work/valgrind.err" >&2; exit 1; }
    # The service commands must have reached the service.
    if [[ ${commands[$i]} == *--api-key* ]] && ! grep -q '"status": "success"' "$work/out"; then
      echo "startup-order: calmora ${commands[$i]} failed:" >&2
      cat "$work/out" >&2
      exit 1
    fi
  done
done

# Every function of the program itself (not of the C library) that a
# command ran, each once, command by command.
for i in "${!commands[@]}"; do
  for dir in "${dirs[@]}"; do
    awk '/^ob=/ { own = $0 ~ /\/calmora$/ } /^fn=/ && own { print substr($0, 4) }' \
      "$work/$(basename "$dir").$i.out"
  done
done | grep -v -e '^(below main)$' -e '^0x' | awk '!seen[$0]++' >"$root/src/cli/startup.order"
echo "src/cli/startup.order: $(wc -l <"$root/src/cli/startup.order") functions"
