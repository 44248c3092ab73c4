#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). Extra arguments go to
# cmake. BUILD_TARGETS (blank-separated) builds only those targets and what
# they need; by default everything: program, tests, man pages and completions
# (the Debian package is CPack's: the package target, or the e2e suite).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
read -r -a targets <<<"${BUILD_TARGETS:-}"
if ((${#targets[@]})); then
  cmake --build "$build_dir" --target "${targets[@]}"
else
  cmake --build "$build_dir"
fi
