#!/usr/bin/env bash
# CUPS's ipptool conformance suites (ipp-1.1, ipp-2.0, ipp-everywhere; all
# tests run, -I) against a PAPPL printer application with one printer on
# the printer simulator: prints, per suite, the tests passed and failed and
# the names of the failed ones. For comparing this application with another
# PAPPL application (e.g. LPrint) on the same machine.
#   ipp_suites.sh APP DRIVER SIMULATOR
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$3"
DRIVER="$2"
SUITES=/usr/share/cups/ipptool

start_simulator
start_server
app add -d suite -v "socket://127.0.0.1:$SIM_PORT" -m "$DRIVER" > "$WORK/add.out" 2>&1 \
  || die_with_logs "add failed: $(cat "$WORK/add.out")"
IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/suite"

for suite in ipp-1.1 ipp-2.0 ipp-everywhere; do
  server_alive || die_with_logs "the server died before $suite"
  (cd "$SUITES" && timeout 900 ipptool -I -t -T 30 "$IPP_URI" "$suite.test") > "$WORK/$suite.out" 2>&1 || true
  passed="$(grep -c '\[PASS\]' "$WORK/$suite.out" || true)"
  failed="$(grep -c '\[FAIL\]' "$WORK/$suite.out" || true)"
  names="$(sed -n 's/^ *\(.*[^ ]\) *\[FAIL\]$/\1/p' "$WORK/$suite.out" | sed 's/  */ /g' | paste -sd ';' -)"
  echo "$suite: $passed passed, $failed failed${names:+: $names}"
done
server_alive || fail "the server died during the suites"
echo "details: $WORK (kept with RV_KEEP_E2E=1)"
[ "$failures" -eq 0 ]
