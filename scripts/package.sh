#!/usr/bin/env bash
# Builds the Debian package (build/demo/rastertovantrel_*.deb) and checks it
# with lintian, which must report no error. Warnings and notes are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)"
(cd build/demo && cpack -G DEB >/dev/null)
deb="$(ls build/demo/rastertovantrel_*.deb)"
dpkg-deb -I "$deb"
# lintian exits non-zero for errors only; it warns when run as root.
lintian --display-info --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2)
echo "package: $deb, no lintian errors"
