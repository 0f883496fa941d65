#!/usr/bin/env bash
# Three numbered receipts through the printer application, each case on a
# printer simulator with one fault: the connection reset 16 KB into the
# first receipt and the printer off for a few seconds; the printer not
# reading for a while mid-receipt; the printer answering no status query
# for a while. Every receipt must come out whole, once, in order (after a
# reset: the piece cut short, a cut, then the whole receipt), every job
# completed, the one printed again saying so. Prints the time from the
# printer's return to the last receipt.
#   printer_app_faults.sh APP SIMULATOR RASTER_MAKER
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
MAKER="$3"
CHECK="$HERE/whole_receipts.py"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
# shellcheck source=simulator_times.sh
source "$HERE/simulator_times.sh"
app_lib_init "$1" "$2"
if [ ! -x "$MAKER" ]; then
  echo "SKIP: needs raster_maker"
  exit 77
fi

# Receipts 1, 2, 3: 576 dots wide, 600, 640 and 680 rows.
for n in 1 2 3; do
  "$MAKER" pwg "$WORK/receipt-$n.pwg" "576x$((560 + 40 * n)):8:k:1:pattern"
done
start_server

job_state_and_message() {
  ipptool -tv -d job_id="$1" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null \
    | sed -n 's/^ *job-state (enum) = //p; s/^ *job-state-message (text.*) = //p' | paste -sd'|'
}
job_ended() { case "$(job_state_and_message "$1")" in completed* | aborted* | canceled*) return 0 ;; esac; return 1; }

# run_case NAME PIECES "CHECK OPTIONS" SIMULATOR-OPTIONS...: a printer NAME
# on a simulator of its own with those faults; three receipt jobs.
run_case() {
  local name="$1" pieces="$2" check_options="$3"
  shift 3
  local out="$WORK/$name"
  mkdir -p "$out"
  "$SIMULATOR" --listen 0 --out "$out" --port-file "$out/port" "$@" 2> "$out/simulator.log" &
  PIDS+=($!)
  wait_for 30 test -s "$out/port" || die_with_logs "$name: the simulator did not start"
  SIM_PORT="$(cat "$out/port")"
  add_printer "$name"
  local ids=() n id
  for n in 1 2 3; do
    ipptool -tv -f "$WORK/receipt-$n.pwg" -d copies=1 -d cut=full-after-job -d drawer=none "$IPP_URI" \
      "$HERE/print-copies.test" > "$out/submit-$n.out" 2>&1 || fail "$name: Print-Job $n: $(tail -3 "$out/submit-$n.out")"
    ids+=("$(sed -n 's/^ *job-id (integer) = //p' "$out/submit-$n.out" | head -1)")
  done
  for id in "${ids[@]}"; do
    wait_for 120 job_ended "$id" || fail "$name: job $id has not ended: $(job_state_and_message "$id")"
  done
  for id in "${ids[@]}"; do
    local state
    state="$(job_state_and_message "$id")"
    case "$state" in completed*) ;; *) fail "$name: job $id ended $state" ;; esac
    echo "$name: job $id: $state"
  done
  # The simulator writes a connection's files once the server closed it.
  # shellcheck disable=SC2086
  wait_for 30 python3 "$CHECK" "$out" 3 --pieces "$pieces" $check_options || true
  # shellcheck disable=SC2086
  if python3 "$CHECK" "$out" 3 --pieces "$pieces" $check_options > "$out/check.out"; then
    sed 's/^/  /' "$out/check.out"
  else
    fail "$name: $(grep FAIL "$out/check.out" | paste -sd';')"
    sed 's/^/  /' "$out/check.out"
  fi
  if [ -s "$out/events.log" ]; then
    python3 -c 'import sys; print("%s: from the printer'"'"'s return to the last receipt: %.1f s" % (sys.argv[1], float(sys.argv[3]) - float(sys.argv[2])))' \
      "$name" "$(printer_back_at "$out")" "$(last_byte_at "$out")"
  fi
  LAST_IDS=("${ids[@]}")
}

echo "== connection reset 16 KB into the first receipt, printer off for 4 s"
run_case reset 1 "--cut-before-again" --reset-after-bytes 16384 --off-after-reset-seconds 4
grep -q "reset job" "$WORK/reset/events.log" || fail "reset: the simulator never reset a connection"
msg="$(job_state_and_message "${LAST_IDS[0]}")"
case "$msg" in *"Printed again after the connection to the printer was lost."*) ;;
  *) fail "reset: the first job's message does not say it was printed again: $msg" ;; esac
grep -q "The connection to the printer was lost" "$WORK/app.log" || fail "reset: the log does not say the connection was lost"

echo "== the printer stops reading for 6 s mid-receipt"
run_case stall 0 "" --stall-after-bytes 16384 --stall-seconds 6
grep -q "stall job" "$WORK/stall/events.log" || fail "stall: the simulator never stalled"

echo "== the printer answers no status query for 5 s"
run_case silent 0 "" --silent-seconds 5
grep -q "silent for" "$WORK/silent/events.log" || fail "silent: the simulator was never asked"

echo "== a raw job (the printer's own bytes) reset 16 KB in, printer off 4 s"
# The bytes receipt 1 printed with in the reset case, sent as they are: the
# file is sent again from its start once the printer is back.
out="$WORK/raw"
mkdir -p "$out"
# (the first connection to bring more than the piece: the server may open
# and close one before, to see that the printer is there)
whole_bin="$(for f in "$WORK"/reset/job-*.bin; do n="${f##*/job-}"; echo "${n%.bin} $f"; done | sort -n |
  while read -r _ f; do [ "$(stat -c %s "$f")" -gt 16384 ] && { echo "$f"; break; }; done)"
[ -n "$whole_bin" ] || die_with_logs "raw: no whole receipt among the reset case's connections"
cp "$whole_bin" "$WORK/receipt-1.escpos"
"$SIMULATOR" --listen 0 --out "$out" --port-file "$out/port" --reset-after-bytes 16384 \
  --off-after-reset-seconds 4 2> "$out/simulator.log" &
PIDS+=($!)
wait_for 30 test -s "$out/port" || die_with_logs "raw: the simulator did not start"
SIM_PORT="$(cat "$out/port")"
add_printer raw
ipptool -tv -f "$WORK/receipt-1.escpos" "$IPP_URI" "$HERE/print-raw.test" > "$out/submit.out" 2>&1 ||
  fail "raw: Print-Job: $(tail -3 "$out/submit.out")"
id="$(sed -n 's/^ *job-id (integer) = //p' "$out/submit.out" | head -1)"
wait_for 120 job_ended "$id" || fail "raw: job $id has not ended: $(job_state_and_message "$id")"
msg="$(job_state_and_message "$id")"
echo "raw: job $id: $msg"
case "$msg" in "completed|Printed again after the connection to the printer was lost.") ;;
  *) fail "raw: job $id ended $msg" ;; esac
wait_for 30 python3 "$CHECK" "$out" 1 --pieces 1 || true
if python3 "$CHECK" "$out" 1 --pieces 1 > "$out/check.out"; then
  sed 's/^/  /' "$out/check.out"
else
  fail "raw: $(grep FAIL "$out/check.out" | paste -sd';')"
  sed 's/^/  /' "$out/check.out"
fi

echo "== a job canceled while it waits for a printer that went away"
out="$WORK/cancel"
mkdir -p "$out"
"$SIMULATOR" --listen 0 --out "$out" --port-file "$out/port" --reset-after-bytes 16384 \
  --off-after-reset-seconds 300 2> "$out/simulator.log" &
PIDS+=($!)
wait_for 30 test -s "$out/port" || die_with_logs "cancel: the simulator did not start"
SIM_PORT="$(cat "$out/port")"
add_printer gone
# PAPPL prints a PWG raster job while the client sends it: the Print-Job
# answers only once the job ends, so the job's id comes from Get-Jobs.
ipptool -tv -f "$WORK/receipt-1.pwg" -d copies=1 -d cut=full-after-job -d drawer=none "$IPP_URI" \
  "$HERE/print-copies.test" > "$out/submit.out" 2>&1 &
PIDS+=($!)
has_active_job() { [ -n "$(active_jobs)" ]; }
wait_for 30 has_active_job || fail "cancel: the job does not show"
id="$(active_jobs | sed -n 's/^ *job-id (integer) = //p' | head -1)"
waiting() { case "$(job_state_and_message "$id")" in processing*"Waiting for the printer to come back"*) return 0 ;; esac; return 1; }
wait_for 60 waiting || fail "cancel: job $id does not say it waits for the printer: $(job_state_and_message "$id")"
app cancel -d gone -j "$id" > "$out/cancel.out" 2>&1 || fail "cancel: the cancel failed: $(cat "$out/cancel.out")"
canceled() { case "$(job_state_and_message "$id")" in "canceled|Canceled while waiting"*) return 0 ;; esac; return 1; }
wait_for 20 canceled || fail "cancel: job $id did not end on the cancel: $(job_state_and_message "$id")"
echo "cancel: job $id: $(job_state_and_message "$id")"

echo "== a 1 m receipt, 3 copies, the connection reset in the second copy, printer off 4 s"
# One copy is some 590 000 bytes (8000 rows of 72 bytes and the framing):
# the reset comes 16 KB into the second. The server's peak memory covers
# the wait with the copies kept and the bytes kept to send again.
"$MAKER" pwg "$WORK/long.pwg" "576x8000:8:k:1:pattern"
out="$WORK/long"
mkdir -p "$out"
"$SIMULATOR" --listen 0 --out "$out" --port-file "$out/port" --reset-after-bytes 606000 \
  --off-after-reset-seconds 4 2> "$out/simulator.log" &
PIDS+=($!)
wait_for 30 test -s "$out/port" || die_with_logs "long: the simulator did not start"
SIM_PORT="$(cat "$out/port")"
add_printer long
ipptool -tv -f "$WORK/long.pwg" -d copies=3 -d cut=full-after-page -d drawer=none "$IPP_URI" \
  "$HERE/print-copies.test" > "$out/submit.out" 2>&1 || fail "long: Print-Job: $(tail -3 "$out/submit.out")"
id="$(sed -n 's/^ *job-id (integer) = //p' "$out/submit.out" | head -1)"
wait_for 300 job_ended "$id" || fail "long: job $id has not ended: $(job_state_and_message "$id")"
msg="$(job_state_and_message "$id")"
echo "long: job $id: $msg"
case "$msg" in "completed|Printed again after the connection to the printer was lost."*) ;;
  *) fail "long: job $id ended $msg" ;; esac
wait_for 30 python3 "$CHECK" "$out" 1 --copies 3 --pieces 1 --cut-before-again || true
if python3 "$CHECK" "$out" 1 --copies 3 --pieces 1 --cut-before-again > "$out/check.out"; then
  sed 's/^/  /' "$out/check.out"
else
  fail "long: $(grep FAIL "$out/check.out" | paste -sd';')"
  sed 's/^/  /' "$out/check.out"
fi
peak_kb="$(awk '/^VmHWM:/ {print $2}' "/proc/$SERVER_PID/status")"
echo "long: the server's peak memory (VmHWM): $((peak_kb / 1024)) MB (bound 256 MB)"
# Under a sanitizer the peak holds shadow memory and quarantined blocks.
if [ -z "${RV_SANITIZED:-}" ] && [ "$peak_kb" -gt $((256 * 1024)) ]; then
  fail "long: the server's peak memory $((peak_kb / 1024)) MB is over 256 MB"
fi

stop_server
[ "$SERVER_STATUS" = 0 ] || fail "the server ended with $SERVER_STATUS"
echo "$failures failed"
[ "$failures" -eq 0 ]
