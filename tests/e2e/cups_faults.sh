#!/usr/bin/env bash
# Three numbered receipts through a CUPS queue set up as the README says
# (printer-error-policy retry-current-job), on a private scheduler, each
# case on a printer simulator with one fault: the connection reset 16 KB
# into the first receipt and the printer off for a few seconds; the printer
# not reading for a while mid-receipt; the printer answering no status query
# for a while. Every receipt must come out whole, once, in order (after a
# reset: the piece cut short, then the whole receipt), every job completed,
# none held, the queue never stopped. Prints the time from the printer's
# return to the last receipt.
#   cups_faults.sh FILTER SIMULATOR RASTER_MAKER PPD
# Exits 77 (skipped) where no scheduler can run: not root, or CUPS missing.
set -euo pipefail

FILTER="$1" SIMULATOR="$2" MAKER="$3" PPD="$4"
HERE="$(cd "$(dirname "$0")" && pwd)"
CHECK="$HERE/whole_receipts.py"
# The queues' error policy: the README's; another (RV_CUPS_ERROR_POLICY=retry-job,
# Debian's default) shows what the test guards against.
POLICY="${RV_CUPS_ERROR_POLICY:-retry-current-job}"

if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null ||
  ! command -v ipptool >/dev/null; then
  echo "SKIP: needs root, the CUPS scheduler and ipptool"
  exit 77
fi
if [ ! -x "$FILTER" ] || [ ! -x "$SIMULATOR" ] || [ ! -x "$MAKER" ] || [ ! -f "$PPD" ]; then
  echo "SKIP: needs the filter, the simulator, raster_maker and the 80 mm printer description"
  exit 77
fi

# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"
# shellcheck source=simulator_times.sh
source "$HERE/simulator_times.sh"

WORK="$(mktemp -d /tmp/rv-cups-faults.XXXXXX)"
chmod 755 "$WORK"
SIM_PIDS=()
failures=0

cleanup() {
  local pid
  for pid in "${SIM_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  cupsd_stop
  if [ "$failures" -eq 0 ] && [ -z "${RV_KEEP_E2E:-}" ]; then rm -rf "$WORK"; else echo "kept: $WORK"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# false when SECONDS pass first.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

cupsd_start "$FILTER" || exit 1

# Receipts 1, 2, 3: 576 dots wide, 600, 640 and 680 rows, as CUPS raster.
for n in 1 2 3; do
  "$MAKER" raster "$WORK/receipt-$n.ras" "576x$((560 + 40 * n)):8:k:1:pattern"
done

job_attr() {
  ipptool -c -d job_id="$2" "ipp://127.0.0.1:$CUPSD_PORT/printers/$1" "$HERE/get-job.test" 2>/dev/null | sed -n 2p
}
job_state() { job_attr "$1" "$2" | cut -d, -f1; }
job_ended() { case "$(job_state "$1" "$2")" in completed | canceled | aborted) return 0 ;; esac; return 1; }

# run_case NAME PIECES SIMULATOR-OPTIONS...: a queue NAME on a simulator of
# its own with those faults; three receipt jobs.
run_case() {
  local name="$1" pieces="$2"
  shift 2
  local dir="$WORK/$name"
  local out="$dir/out"
  mkdir -p "$out"
  "$SIMULATOR" --listen 0 --out "$out" --port-file "$dir/port" "$@" 2> "$dir/simulator.log" &
  SIM_PIDS+=($!)
  wait_for 60 test -s "$dir/port" || { fail "$name: the simulator did not start"; return; }
  lpadmin -p "$name" -E -v "socket://127.0.0.1:$(cat "$dir/port")/?snmp=false&contimeout=3" -P "$PPD" \
    -o printer-error-policy="$POLICY" 2> "$dir/lpadmin.err" ||
    { fail "$name: lpadmin: $(cat "$dir/lpadmin.err")"; return; }
  local ids=() n id
  for n in 1 2 3; do
    ids+=("$(lp -d "$name" -o PaperCutMode=2 "$WORK/receipt-$n.ras" </dev/null |
      sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')")
  done
  for id in "${ids[@]}"; do
    wait_for 120 job_ended "$name" "$id" || fail "$name: job $id has not ended: $(job_attr "$name" "$id")"
  done
  for id in "${ids[@]}"; do
    local attrs
    attrs="$(job_attr "$name" "$id")"
    case "$attrs" in completed*) ;; *) fail "$name: job $id ended $attrs" ;; esac
    echo "$name: job $id: $attrs"
  done
  local jobs
  jobs="$(
    IFS='|'
    echo "${ids[*]}"
  )"
  if grep -E "\[Job ($jobs)\].*held for" "$CUPSD_BASE/log/error_log" > "$dir/held.log"; then
    fail "$name: a job was held: $(head -1 "$dir/held.log")"
  fi
  lpstat -p "$name" > "$dir/lpstat.out" 2>&1 || true
  grep -q "enabled" "$dir/lpstat.out" || fail "$name: the queue is not enabled: $(cat "$dir/lpstat.out")"
  # The simulator writes a connection's files once the backend closed it.
  wait_for 30 python3 "$CHECK" "$out" 3 --pieces "$pieces" || true
  if python3 "$CHECK" "$out" 3 --pieces "$pieces" > "$dir/check.out"; then
    sed 's/^/  /' "$dir/check.out"
  else
    fail "$name: $(grep FAIL "$dir/check.out" | paste -sd';')"
    sed 's/^/  /' "$dir/check.out"
  fi
  python3 -c 'import sys; print("%s: from the printer'"'"'s return to the last receipt: %.1f s" % (sys.argv[1], float(sys.argv[3]) - float(sys.argv[2])))' \
    "$name" "$(printer_back_at "$out")" "$(last_byte_at "$out")"
}

echo "== connection reset 16 KB into the first receipt, printer off for 4 s"
run_case reset 1 --reset-after-bytes 16384 --off-after-reset-seconds 4
grep -q "reset job" "$WORK/reset/out/events.log" || fail "reset: the simulator never reset a connection"

echo "== the printer stops reading for 6 s mid-receipt"
run_case stall 0 --stall-after-bytes 16384 --stall-seconds 6
grep -q "stall job" "$WORK/stall/out/events.log" || fail "stall: the simulator never stalled"

echo "== the printer answers no status query for 5 s"
run_case silent 0 --silent-seconds 5
grep -q "silent for" "$WORK/silent/out/events.log" || fail "silent: the simulator was never asked"

echo "$failures failed"
[ "$failures" -eq 0 ]
