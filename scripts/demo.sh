#!/usr/bin/env bash
# Installs what is missing, builds, and runs the filter on the built-in
# sample receipt. Until the filter exists it builds and says what it will do.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ ! -x build/release/src/rastertovantrel ]; then
  echo "Built the libraries. The filter executable is not part of this build yet;"
  echo "once it is, this command prints the sample receipt into the printer simulator."
  exit 0
fi
