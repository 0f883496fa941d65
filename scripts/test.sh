#!/usr/bin/env bash
# Installs what is missing, builds the developer preset and runs every test.
# With an argument (asan, tsan), builds and tests that preset instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
preset="${1:-dev}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
