#!/usr/bin/env bash
# The server refuses to start when libpappl does not reach one of the
# application's replacements: RENAMED is a build whose _papplPrinterCheckJobs
# bears another name (as a newer PAPPL renames its internal). GOOD, the real
# build, passes the same check (it gets as far as its own start-up and is
# stopped by an option it cannot use).
#   refuses_start.sh RENAMED GOOD
set -u
renamed="$1" good="$2"
work="$(mktemp -d /tmp/rv-refuses-start.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export SNAP_COMMON="$work" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-dbus"
failures=0

status=0
timeout 60 "$renamed" server -o server-port=0 -o listen-hostname=127.0.0.1 -o server-options=no-tls \
  -o log-file="$work/renamed.log" > "$work/renamed.out" 2>&1 || status=$?
expected="vantrel-printer-app: Not started: libpappl does not reach this program's _papplPrinterCheckJobs"
if [ "$status" -ne 1 ]; then
  echo "FAIL: the renamed build exited with $status, not 1"
  failures=$((failures + 1))
fi
if ! grep -qF "$expected" "$work/renamed.out"; then
  echo "FAIL: the renamed build did not name the cause; it said:"
  cat "$work/renamed.out"
  failures=$((failures + 1))
fi
if [ -e "$work/renamed.log" ]; then
  echo "FAIL: the renamed build went on to start its system (it wrote a log)"
  failures=$((failures + 1))
fi
echo "renamed build: $(cat "$work/renamed.out")"

# The real build passes the check: a bad port stops it after the check, with
# the system callback's own message.
status=0
timeout 60 "$good" server -o server-port=notaport > "$work/good.out" 2>&1 || status=$?
if grep -q "Not started" "$work/good.out" || ! grep -q "Bad 'server-port' value" "$work/good.out"; then
  echo "FAIL: the real build did not pass the check; it said:"
  cat "$work/good.out"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "PASS"
exit "$failures"
