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

source scripts/servers.sh
servers_begin demo
# A private copy of the state, so the demo can be run again and again.
start_server emulator node "$emulator/server.js" --port 0 --transition-ms 1500 \
  --state "$work/state.json"

export STATE_SERVICE_URL=$url
# The demo key lives only in the emulator's seed data.
CALMORA_API_KEY=$(demo_key)
export CALMORA_API_KEY
region=$(node -p 'const s = require(process.argv[1]);
  const org = s.organizations[0];
  s.cells.find((c) => org.cellIDs.includes(c.cellID) && c.bottomlessEnabled).cellID' \
  "$PWD/$emulator/seed.json")

field() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{
  const v=JSON.parse(s); const p=process.argv[1].split(".");
  let x=v; for (const k of p) x = x == null ? undefined : x[k];
  console.log(x === undefined ? "" : x)})' "$1"; }

# Each argument as it must be typed: in single quotes unless it is made of
# letters, digits and _./:=@%+,- alone.
shell_quote() {
  local a line=
  for a; do
    if [[ -n $a && $a != *[!A-Za-z0-9_./:=@%+,-]* ]]; then
      line+=" $a"
    else
      line+=" '${a//\'/\'\\\'\'}'"
    fi
  done
  printf '%s' "${line# }"
}

# Prints the command as it can be pasted into a shell, then runs that very
# text, so what is shown is what ran.
run() {
  local line
  line="calmora $(shell_quote "$@")"
  echo "\$ $line"
  eval "\"\$bin\" ${line#calmora }" | tee "$work/last.json"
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
id=$(field data.clusterID <"$work/last.json")
[[ -n "$id" ]] || { echo "create-cluster did not return a cluster"; exit 1; }
run list-clusters
wait_for "$id" Active
run suspend-cluster --cluster-id "$id"
wait_for "$id" Suspended
run resume-cluster --cluster-id "$id"
wait_for "$id" Active
run terminate-cluster --cluster-id "$id"
run list-clusters --include-terminated
