#!/usr/bin/env bash
# Installs, builds, starts the local State Service emulator and walks a
# cluster through its whole life with the real calmora, printing every
# envelope. The emulator is stopped on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
# Only the program: the tests, man pages and package are the test command's
# (scripts/test.sh), which goes on in the same build directory.
BUILD_TARGETS=calmora scripts/build.sh
bin=$PWD/${BUILD_DIR:-build}/src/cli/calmora
emulator=tools/state-service-emulator

workdir=$(mktemp -d)
emulator_pid=
cleanup() {
  [[ -n "$emulator_pid" ]] && kill "$emulator_pid" 2>/dev/null && wait "$emulator_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT

# A private copy of the state, so the demo can be run again and again.
node "$emulator/server.js" --port 0 --transition-ms 1500 --state "$workdir/state.json" \
  >"$workdir/emulator.log" 2>&1 &
emulator_pid=$!
for _ in $(seq 100); do
  url=$(sed -n 's/^listening on \(http[^ ]*\).*/\1/p' "$workdir/emulator.log")
  [[ -n "$url" ]] && break
  kill -0 "$emulator_pid" 2>/dev/null || { cat "$workdir/emulator.log"; exit 1; }
  sleep 0.1
done
[[ -n "$url" ]] || { echo "the emulator did not start"; cat "$workdir/emulator.log"; exit 1; }

export STATE_SERVICE_URL=$url
# The demo key lives only in the emulator's seed data.
CALMORA_API_KEY=$(node -p 'require("./'"$emulator"'/seed.json").apiKeys[0].key')
export CALMORA_API_KEY
region=$(node -p 'const s = require("./'"$emulator"'/seed.json");
  const org = s.organizations[0];
  s.cells.find((c) => org.cellIDs.includes(c.cellID) && c.bottomlessEnabled).cellID')

field() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{
  const v=JSON.parse(s); const p=process.argv[1].split(".");
  let x=v; for (const k of p) x = x == null ? undefined : x[k];
  console.log(x === undefined ? "" : x)})' "$1"; }

run() {
  echo "\$ calmora $*"
  "$bin" "$@" | tee "$workdir/last.json"
  echo
}

# Waits until the cluster shows the given state (bounded).
wait_for() {
  local id=$1 want=$2 state=
  for _ in $(seq 60); do
    state=$("$bin" list-clusters --cluster-id "$id" | field data.clusters.0.state)
    [[ "$state" == "$want" ]] && { echo "(cluster is $want)"; echo; return 0; }
    sleep 0.5
  done
  echo "cluster $id did not reach $want (last seen: $state)"
  return 1
}

echo "State Service emulator at $url"
echo
run version
run list-regions
run create-cluster --cluster-name "Demo Cluster" --cluster-password 'Demo-Passw0rd' \
  --region-id "$region" --ip-ranges "203.0.113.0/24" --size 1
id=$(field data.clusterID <"$workdir/last.json")
[[ -n "$id" ]] || { echo "create-cluster did not return a cluster"; exit 1; }
run list-clusters
wait_for "$id" Active
run suspend-cluster --cluster-id "$id"
wait_for "$id" Suspended
run resume-cluster --cluster-id "$id"
wait_for "$id" Active
run terminate-cluster --cluster-id "$id"
run list-clusters --include-terminated
