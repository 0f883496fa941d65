#!/usr/bin/env bash
# A printer whose status answers come late: a 1 m receipt, five copies
# (some 2.9 MB, more than the printer's receive buffer holds), to a simulator
# that prints 100 000 bytes a second and answers each status query 25 s
# after it read it (the application waits 10 s for an answer).
# The answers land while the application still has bytes of the receipt on
# their way; an answer left unread when the connection closes must not cost
# the receipt its tail. The job must end completed with every row of every
# copy and the job's cut on the printer, or not completed with its reason:
# never completed with rows missing.
#   printer_app_late_answers.sh APP SIMULATOR RASTER_MAKER
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
MAKER="$3"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$2"
if [ ! -x "$MAKER" ]; then
  echo "SKIP: needs raster_maker"
  exit 77
fi

ROWS=8000
COPIES=5
"$MAKER" pwg "$WORK/long.pwg" "576x$ROWS:8:k:1:pattern"
start_server
start_simulator --bytes-per-second 100000 --answer-delay-seconds 25
add_printer late

job_state_and_message() {
  ipptool -tv -d job_id="$1" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null \
    | sed -n 's/^ *job-state (enum) = //p; s/^ *job-state-message (text.*) = //p' | paste -sd'|'
}
job_ended() { case "$(job_state_and_message "$1")" in completed* | aborted* | canceled*) return 0 ;; esac; return 1; }

echo "== a 1 m receipt, $COPIES copies, answers 25 s late"
ipptool -tv -f "$WORK/long.pwg" -d copies=$COPIES -d cut=full-after-job -d drawer=none "$IPP_URI" \
  "$HERE/print-copies.test" > "$WORK/submit.out" 2>&1 || fail "Print-Job: $(tail -3 "$WORK/submit.out")"
id="$(sed -n 's/^ *job-id (integer) = //p' "$WORK/submit.out" | head -1)"
[ -n "$id" ] || die_with_logs "no job id: $(tail -3 "$WORK/submit.out")"
wait_for 400 job_ended "$id" || die_with_logs "job $id has not ended: $(job_state_and_message "$id")"
state="$(job_state_and_message "$id")"
echo "job $id: $state"

# The simulator writes a connection's files once the connection ends.
streams_done() { [ -n "$(printed_streams)" ]; }
wait_for 120 streams_done || die_with_logs "the simulator recorded no receipt"
# The last connection that printed: each copy's picture with every row it
# announces (the page's ROWS and the job's feed), and the cut after the last.
whole=no
python3 - "$HERE" "$(printed_streams | tail -1).bin" $ROWS $COPIES > "$WORK/check.out" <<'EOT' && whole=yes
import sys
sys.path.insert(0, sys.argv[1])
from whole_receipts import pictures_and_cuts
data = open(sys.argv[2], "rb").read()
rows, copies = int(sys.argv[3]), int(sys.argv[4])
events = list(pictures_and_cuts(data))
pictures = [e for e in events if e[0] == "picture"]
announced = sum(e[1] for e in pictures)
arrived = sum(e[2] for e in pictures)
cut_after = bool(events) and events[-1][0] == "cut"
print("%d pictures of %d rows or more; rows %d of %d; cut after the last: %s"
      % (len(pictures), rows, arrived, announced, "yes" if cut_after else "no"))
sys.exit(0 if len(pictures) == copies and all(e[1] >= rows for e in pictures) and arrived == announced
         and cut_after else 1)
EOT
cat "$WORK/check.out"
grep -q "late bytes from the printer" "$WORK/app.log" && echo "the server dropped late answers at the job's end"
case "$state" in
  completed*)
    [ "$whole" = yes ] || fail "job $id completed, but the printer did not get every row and the cut: $(cat "$WORK/check.out")"
    ;;
  aborted\|?* | canceled\|?*) echo "job $id not completed, with its reason" ;;
  *) fail "job $id ended $state, without a reason" ;;
esac

stop_server
[ "$SERVER_STATUS" = 0 ] || fail "the server ended with $SERVER_STATUS"
echo "$failures failed"
[ "$failures" -eq 0 ]
