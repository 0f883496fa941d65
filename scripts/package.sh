#!/usr/bin/env bash
# Builds the Debian packages in build/demo: rastertovantrel (the filter and
# the printer descriptions) and, when PAPPL is installed, vantrel-printer-app
# (the printer application). Each is checked with lintian, which must report
# no error and no warning; informational and pedantic notes are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --package
cmake --preset demo >/dev/null
# Everything the demo preset configures: the filter, the printer
# descriptions, the printer application and the package documents.
cmake --build build/demo -j "$(nproc)"
rm -f build/demo/*.deb
(cd build/demo && cpack -G DEB >/dev/null)

expected=(rastertovantrel)
if [ -x build/demo/src/printer_app/vantrel-printer-app ]; then
  expected+=(vantrel-printer-app)
fi
status=0
for name in "${expected[@]}"; do
  deb="$(ls build/demo/"${name}"_*.deb 2>/dev/null || true)"
  if [ -z "$deb" ]; then
    echo "package: no ${name} package was made" >&2
    status=1
    continue
  fi
  echo "== $deb"
  dpkg-deb -I "$deb" | sed -n '/^ Package:/,$p'
  dpkg-deb -c "$deb" | awk '{print "   ", $1, $6}'
  # lintian warns when it runs as root; that line is not about the package.
  if lintian --fail-on error,warning --display-info --pedantic "$deb" \
    2> >(grep -v 'running with root privileges' >&2); then
    echo "lintian: no error or warning in $(basename "$deb")"
  else
    echo "lintian: errors or warnings in $(basename "$deb")" >&2
    status=1
  fi
done
exit "$status"
