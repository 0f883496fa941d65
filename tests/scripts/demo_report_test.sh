#!/usr/bin/env bash
# The demo's report (scripts/demo_report.sh) on the files the printer
# simulator writes for a job it received over the network: a change of the
# simulator's files that the report cannot read fails here, not in the demo.
#
#   demo_report_test.sh PRINTER_SIMULATOR
set -euo pipefail
sim=${1:?usage: demo_report_test.sh PRINTER_SIMULATOR}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/rv-demo-report-XXXXXX)
SIM_PID=""
finish() {
  if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$sim" --listen 0 --out "$work" --port-file "$work/port" 2> "$work/simulator.log" &
SIM_PID=$!
deadline=$((SECONDS + 30))
until [ -s "$work/port" ]; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$SIM_PID" 2>/dev/null; then
    fail "the simulator did not start: $(cat "$work/simulator.log")"
  fi
  sleep 0.05
done

# The two status queries (16 04 04, whose answer is read before the socket
# is closed, and DLE EOT 4), a 16 x 8 dot picture (GS v 0) all black, and a
# full cut (GS V 0): 33 bytes.
start=$(date +%s.%N)
exec 3<>"/dev/tcp/127.0.0.1/$(cat "$work/port")"
printf '\026\004\004' >&3
timeout 10 dd bs=1 count=5 <&3 > "$work/answer" 2>/dev/null
[ "$(wc -c < "$work/answer")" -eq 5 ] || fail "no answer to the status query"
printf '\020\004\004' >&3
printf '\035v0\000\002\000\010\000' >&3
printf '\377%.0s' $(seq 16) >&3
printf '\035V\000' >&3
exec 3>&-
deadline=$((SECONDS + 30))
until [ -f "$work/job-1.done" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the simulator wrote no job-1.done: $(cat "$work/simulator.log")"
  sleep 0.05
done

report=$(bash "$here/scripts/demo_report.sh" "$work" 1 "$start" 2> "$work/report.err") ||
  fail "the report ended with status $?: $(cat "$work/report.err")"
[ ! -s "$work/report.err" ] || fail "the report wrote to standard error: $(cat "$work/report.err")"
echo "$report"
mapfile -t lines <<<"$report"
[ "${#lines[@]}" -eq 3 ] || fail "expected three lines"
[[ ${lines[0]} =~ ^The\ printer\ received\ 33\ bytes,\ ([0-9]+\.[0-9]{2})\ s\ after\ lp\.$ ]] ||
  fail "first line: ${lines[0]}"
awk -v s="${BASH_REMATCH[1]}" 'BEGIN { exit !(s >= 0 && s < 30) }' || fail "seconds after lp: ${BASH_REMATCH[1]}"
[[ ${lines[1]} == "Commands: "* ]] || fail "second line: ${lines[1]}"
[[ ${lines[1]} != *"status query"* ]] || fail "status queries are listed: ${lines[1]}"
expected=$(grep -v 'status query$' "$work/job-1.txt" | paste -sd, - | sed 's/,/, /g')
[ -n "$expected" ] && [ "${lines[1]}" = "Commands: $expected" ] || fail "commands: ${lines[1]} (job-1.txt: $(cat "$work/job-1.txt"))"
[ "${lines[2]}" = "Rendered receipt: $work/job-1.png" ] && [ -s "$work/job-1.png" ] || fail "third line: ${lines[2]}"
echo "ok: the report reads the simulator's files"
