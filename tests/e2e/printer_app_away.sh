#!/usr/bin/env bash
# Three numbered receipts while the printer is switched off (nothing
# listens on its port yet), then the printer switched on. Every receipt
# must come out whole, once, in order, and the printer must never show
# "stopped". CASE:
#   off-on    the server keeps running; meanwhile the printer shows the
#             offline reason and the first job why it waits.
#   shutdown  the server is stopped with `shutdown` while the jobs wait
#             (it must be gone within a few seconds), then started again.
#   term      the service manager stops the server (SIGTERM) while the
#             jobs wait: it must be gone within a few seconds; then started
#             again.
#   kill      the server is killed (SIGKILL, a power cut) while the jobs
#             wait, then started again.
#   printer_app_away.sh APP SIMULATOR CASE
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$2"
CASE="$3"

# The receipts: checkerboards 576 dots wide, told apart by their height.
HEIGHTS=(96 128 160)
for i in 0 1 2; do
  python3 - "$WORK/receipt-$((i + 1)).png" "${HEIGHTS[$i]}" <<'EOF'
import struct, sys, zlib
height = int(sys.argv[2])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
rows = b"".join(b"\0" + bytes(0 if (x // 16 + y // 16) % 2 else 255 for x in range(576)) for y in range(height))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 576, height, 8, 0, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF
done

# The printer's port, fixed now; nothing listens on it until it is switched on.
PRINTER_PORT="$(free_port)"
printer_on() {
  "$SIMULATOR" --listen "$PRINTER_PORT" --out "$WORK/out" --state-file "$WORK/printer-state" \
    2> "$WORK/simulator.log" &
  PIDS+=($!)
  ON_AT="$(date +%s.%N)"
}
echo normal > "$WORK/printer-state"

cat > "$WORK/printer-state.test" <<'EOT'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes printer-state,printer-state-reasons
  STATUS successful-ok
}
EOT
printer_state() { ipptool -tv "$IPP_URI" "$WORK/printer-state.test" 2>/dev/null | grep -E 'printer-state(-reasons)? ' || true; }
job_message() { ipptool -tv -d job_id="$1" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null || true; }
first_job_waits() { job_message 1 | grep -q "Waiting for the printer to come back"; }
printer_offline() { printer_state | grep -q "printer-state-reasons.*offline"; }

start_server
app add -d rv80 -v "socket://127.0.0.1:$PRINTER_PORT" -m vantrel_tp80 > "$WORK/add.out" 2>&1 \
  || die_with_logs "add failed: $(cat "$WORK/add.out")"
IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/rv80"

echo "== three receipts while the printer is off"
for i in 1 2 3; do
  app submit -d rv80 "$WORK/receipt-$i.png" > "$WORK/submit-$i.out" 2>&1 || fail "submit $i: $(cat "$WORK/submit-$i.out")"
done
wait_for 60 first_job_waits || fail "job 1 does not say that it waits for the printer: $(job_message 1 | tr '\n' ' ')"
wait_for 30 printer_offline || fail "the printer does not show offline: $(printer_state | tr '\n' ' ')"
echo "printer: $(printer_state | tr -s ' \n' ' ')"
echo "job 1: $(job_message 1 | grep -E 'job-state' | tr -s ' \n' ' ')"
app jobs > "$WORK/jobs.out" 2>&1 || true
echo "jobs: $(tr '\n' ';' < "$WORK/jobs.out")"
printer_state | grep -q "printer-state (enum) = stopped" && fail "the printer shows stopped while it is away"
grep -q "pausing queue" "$WORK/app.log" && fail "the queue was paused: $(grep "pausing queue" "$WORK/app.log" | head -1)"

restart_server() {
  mv "$WORK/app.log" "$WORK/app-before-$CASE.log"
  start_server
  IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/rv80"
}

case "$CASE" in
  off-on)
    curl -sf "http://127.0.0.1:$APP_PORT/rv80/" > "$WORK/printer-page.html" || fail "no printer page"
    grep -qi "offline" "$WORK/printer-page.html" || fail "the printer's web page does not show it offline"
    grep -q "Resume" "$WORK/printer-page.html" && fail "the printer's web page offers Resume while the printer is away"
    printer_on
    ;;
  shutdown)
    started="$(date +%s.%N)"
    app shutdown > "$WORK/shutdown.out" 2>&1 || fail "shutdown failed: $(cat "$WORK/shutdown.out")"
    returned="$(date +%s.%N)"
    wait_for 90 pid_gone "$SERVER_PID" || die_with_logs "the server did not stop"
    gone="$(date +%s.%N)"
    status=0
    wait "$SERVER_PID" || status=$?
    took="$(python3 -c "print(f'{$returned - $started:.1f}')")"
    echo "shutdown returned after ${took} s, the server gone after $(python3 -c "print(f'{$gone - $started:.1f}')") s (status $status)"
    python3 -c "import sys; sys.exit(0 if $gone - $started < 10 else 1)" || fail "shutdown took ${took} s"
    python3 -c "import sys; sys.exit(0 if $gone <= $returned + 0.5 else 1)" || fail "shutdown returned before the server had stopped"
    [ "$status" -eq 0 ] || fail "the server ended with status $status"
    grep -q "aborted\|Aborted" "$WORK/app.log" && fail "a job was aborted at shutdown: $(grep -i aborted "$WORK/app.log" | head -1)"
    printer_on
    restart_server
    ;;
  term)
    started="$(date +%s.%N)"
    kill -TERM "$SERVER_PID"
    wait_for 90 pid_gone "$SERVER_PID" || die_with_logs "the server did not stop on SIGTERM"
    gone="$(date +%s.%N)"
    status=0
    wait "$SERVER_PID" || status=$?
    echo "SIGTERM: the server gone after $(python3 -c "print(f'{$gone - $started:.1f}')") s (status $status)"
    python3 -c "import sys; sys.exit(0 if $gone - $started < 10 else 1)" || fail "the stop took too long"
    [ "$status" -eq 0 ] || fail "the server ended with status $status"
    grep -q "aborted\|Aborted" "$WORK/app.log" && fail "a job was aborted at the stop: $(grep -i aborted "$WORK/app.log" | head -1)"
    printer_on
    restart_server
    ;;
  kill)
    kill -9 "$SERVER_PID"
    wait_for 30 pid_gone "$SERVER_PID" || die_with_logs "the server survived SIGKILL"
    printer_on
    restart_server
    ;;
  *)
    echo "unknown case $CASE"
    exit 2
    ;;
esac

echo "== the printer is on: every receipt once, whole, in order"
picture_count() { cat "$WORK"/out/job-*.txt 2>/dev/null | grep -c "^raster" || true; }
has_pictures() { [ "$(picture_count)" -ge "$1" ]; }
wait_for 120 has_pictures 3 || fail "only $(picture_count) of the receipts printed"
active_jobs > /dev/null
wait_for 60 no_active_jobs || fail "jobs still active: $(active_jobs | tr '\n' ' ')"
# A few seconds more for a receipt printed twice to show.
sleep_until=$(($(date +%s) + 3))
wait_for 5 test "$(date +%s)" -ge "$sleep_until" || true
# The pictures in the order they reached the printer, over all its
# connections (a receipt is one picture: its rows, then the blank paper).
pictures=()
last=0
for stream in $(printed_streams); do
  while read -r rows; do pictures+=("$rows"); done < <(sed -n 's/^raster [0-9]*x\([0-9]*\)$/\1/p' "$stream.txt")
  grep -q "^unfinished" "$stream.txt" && fail "a receipt was cut off: $(grep "^unfinished" "$stream.txt")"
  done_at="$(awk '{print $3}' "$stream.done")"
  last="$(python3 -c "print(max($last, $done_at))")"
done
echo "pictures printed (rows each, in order): ${pictures[*]} (receipts of ${HEIGHTS[*]} rows and their blank paper)"
if [ "${#pictures[@]}" -ne 3 ]; then
  fail "expected 3 pictures, one per receipt; got ${#pictures[@]}"
else
  extra=$((pictures[0] - HEIGHTS[0]))
  for i in 0 1 2; do
    [ $((pictures[i] - HEIGHTS[i])) -eq "$extra" ] && [ "$extra" -ge 0 ] \
      || fail "picture $((i + 1)) has ${pictures[$i]} rows: not receipt $((i + 1)) (${HEIGHTS[$i]} rows + $extra)"
  done
fi
[ "$last" != 0 ] && echo "from the printer's return to the last receipt: $(python3 -c "print(f'{$last - $ON_AT:.1f}')") s"
for id in 1 2 3; do
  job_message "$id" | grep -q "job-state (enum) = completed" || fail "job $id did not complete: $(job_message "$id" | tr '\n' ' ')"
done
printer_state | grep -q "offline" && fail "the printer still shows offline: $(printer_state | tr '\n' ' ')"
grep -q "pausing queue" "$WORK/app.log" && fail "the queue was paused after the start"

echo "$failures failed"
[ "$failures" -eq 0 ]
