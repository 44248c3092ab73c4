#!/usr/bin/env bash
# Installs every Debian package the project needs (only what is missing) and
# the emulator's npm dependencies. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  lld  # links the program with its functions in start-up order
  libssl-dev libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libfmt-dev
  libcpp-httplib-dev  # fake servers of the tests and benchmarks only
  libgtest-dev libgmock-dev libbenchmark-dev
  # The second compiler: the fuzz targets (libFuzzer and the sanitizers'
  # runtimes), their coverage report and the ThreadSanitizer pass.
  clang-19 libclang-rt-19-dev llvm-19
  nodejs npm openssl curl time hyperfine
  jq  # runs the man pages' examples in the tests
  # The Debian package (cpack's Depends line comes from dpkg-shlibdeps, which
  # needs file), and in the tests the rendering of its man pages and lintian.
  dpkg-dev file man-db lintian
  # Real servers of the end-to-end suite: the HTTPS front and the proxy.
  nginx tinyproxy-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js may come from outside Debian's archive; a working node and npm will do.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

emulator=tools/state-service-emulator
if [[ -f "$emulator/package-lock.json" ]]; then
  if [[ ! -d "$emulator/node_modules" || "$emulator/package-lock.json" -nt "$emulator/node_modules/.package-lock.json" ]]; then
    (cd "$emulator" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
