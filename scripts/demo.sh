#!/usr/bin/env bash
# Installs, builds and shows calmora at work.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install.sh
scripts/build.sh
bin=${BUILD_DIR:-build}/src/cli/calmora
echo '$ calmora version'
"$bin" version
echo '$ calmora --help'
"$bin" --help
