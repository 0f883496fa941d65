#!/bin/bash
# The printer application's paper roll, identify slip, drawer and cutter
# against the printer simulator:
# - the paper count equals the paper the simulator's streams move (picture
#   rows, feeds, cut feeds), shown as printer-supply and marker-levels;
# - Identify-Printer prints a slip and cuts; the web page's buttons (behind
#   its form check) queue drawer pulses and a feed and cut;
# - the count survives a restart of the server;
# - paper out, then paper again, is a new roll; so is "New roll".
# Screenshots of the paper page go to $RV_SHOTS when set.
#   printer_app_paper.sh APP SIMULATOR SAMPLES
set -u
HERE="$(cd "$(dirname "$0")" && pwd)"
SAMPLES="$3"
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$2"

supply_attrs() {
  ipptool -tv "$IPP_URI" /usr/share/cups/ipptool/get-printer-attributes.test 2>/dev/null \
    | grep -E '^ *(printer-supply|printer-supply-description|marker-[a-z-]*|printer-state-reasons|identify-actions-[a-z]*) '
}
marker_level() { supply_attrs | sed -n 's/^ *marker-levels (integer) = //p'; }
level_is() { [ "$(marker_level)" = "$1" ]; }
reasons_include() { supply_attrs | grep '^ *printer-state-reasons' | grep -q -- "$1"; }
reasons_exclude() { ! supply_attrs | grep '^ *printer-state-reasons' | grep -q -- "$1"; }
paper_file() { echo "$SNAP_COMMON/vantrel-printer-app-1.paper"; }
used_um() { sed -n 's/^used-um=//p' "$(paper_file)" 2>/dev/null; }
used_is() { [ "$(used_um)" = "$1" ]; }
# The simulator's streams, in order, as one list of commands without the
# status queries (a connection may carry more than one job).
all_commands() {
  local f
  for f in $(ls "$WORK/out"/job-*.txt 2>/dev/null | sort -V); do grep -v '^status query$' "$f"; done
  return 0
}
# Rows of paper those commands move: raster rows, feeds, cut feeds.
total_rows() {
  all_commands | python3 -c '
import re, sys
rows = 0
for line in sys.stdin:
    m = re.match(r"raster \d+x(\d+)", line) or re.match(r"feed (\d+)$", line) or re.match(r"cut \w+ feed (\d+)$", line)
    if m:
        rows += int(m.group(1))
print(rows)'
}
um_of_rows() { echo $(( $1 * 25400 / 203 )); }
rasters() { all_commands | grep -c '^raster' || true; }
rasters_at_least() { [ "$(rasters)" -ge "$1" ]; }
# The count kept equals the paper the streams moved since row ROWS0.
count_matches() { used_is "$(um_of_rows $(( $(total_rows) - ${1:-0} )))"; }
# The last commands, joined by "|", end with TEXT.
commands_end_with() { all_commands | paste -sd'|' - | grep -q -- "$1\$"; }

# The web page's session value and a POST of ACTION with it.
page_url() { echo "http://127.0.0.1:$APP_PORT/rv80/paper"; }
session_value() { curl -s "$(page_url)" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -1; }
post_action() {  # post_action ACTION [EXTRA]
  curl -s -o "$WORK/post.html" "$(page_url)" --data "session=$(session_value)&action=$1${2:+&$2}"
}

start_simulator
start_server
add_printer rv80
active_jobs > /dev/null  # writes the request no_active_jobs sends

echo "== three receipts, then the supply"
for i in 1 2 3; do
  ipptool -t -f "$SAMPLES/logo.png" -d filetype=image/png "$IPP_URI" /usr/share/cups/ipptool/print-job.test \
    > "$WORK/print-$i.out" 2>&1 || fail "print $i: $(tail -3 "$WORK/print-$i.out")"
done
wait_for 120 rasters_at_least 3 || die_with_logs "the receipts did not reach the printer"
wait_for 60 no_active_jobs || fail "jobs still active"
wait_for 30 count_matches || fail "paper count $(used_um) um, the streams moved $(um_of_rows "$(total_rows)") um"
supply_attrs > "$WORK/supply-after-3.txt"
cat "$WORK/supply-after-3.txt"
grep -q 'printer-supply (octetString) = index=0;type=other;maxcapacity=100;level=99;' "$WORK/supply-after-3.txt" \
  || fail "printer-supply does not show the roll at 99%"
grep -q 'printer-supply-description (textWithoutLanguage) = Paper roll' "$WORK/supply-after-3.txt" \
  || fail "no printer-supply-description"
grep -q 'marker-low-levels (integer) = 10' "$WORK/supply-after-3.txt" || fail "no marker-low-levels"
grep -q 'identify-actions-supported (keyword) = display' "$WORK/supply-after-3.txt" || fail "no identify action"
curl -s "$(page_url)" > "$WORK/page.html"
grep -q 'Paper left: 79.[0-9] m of 80 m left (99%)' "$WORK/page.html" \
  || fail "the page does not show the paper left: $(grep -o 'Paper left:[^<]*' "$WORK/page.html")"

echo "== Identify-Printer over IPP: a slip naming the printer, then a cut"
before="$(rasters)"
ipptool -t "$IPP_URI" /usr/share/cups/ipptool/identify-printer-display.test > "$WORK/identify.out" 2>&1 \
  || fail "Identify-Printer: $(tail -3 "$WORK/identify.out")"
wait_for 60 rasters_at_least $((before + 1)) || fail "no identify slip"
wait_for 30 commands_end_with 'init|raster 72x[0-9]*|feed 64|cut full' \
  || fail "the slip is not a picture and a cut: $(all_commands | tail -4 | paste -sd'|' -)"

echo "== Identify Printer on the printer's page: the same slip"
home_url="http://127.0.0.1:$APP_PORT/rv80/"
before="$(rasters)"
session="$(curl -s "$home_url" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -1)"
curl -s -o "$WORK/identify.html" "$home_url" --data "session=$session&action=identify-printer"
grep -q 'Printer identified' "$WORK/identify.html" || fail "Identify Printer on the page: $(grep -o 'class="banner">[^<]*' "$WORK/identify.html")"
wait_for 60 rasters_at_least $((before + 1)) || fail "no identify slip from the page"
wait_for 30 commands_end_with 'init|raster 72x[0-9]*|feed 64|cut full' \
  || fail "the page's slip is not a picture and a cut: $(all_commands | tail -4 | paste -sd'|' -)"

echo "== web page: a form without its session value does nothing"
curl -s -o "$WORK/forged.html" "$(page_url)" --data "action=drawer-1"
grep -q 'Invalid form submission.' "$WORK/forged.html" || fail "a forged form was not refused"

echo "== web page: drawer 1, drawer 2, feed and cut, each a job of its own"
for action in drawer-1 drawer-2 feed-cut; do
  post_action "$action"
  grep -q 'job [0-9]* queued.' "$WORK/post.html" || fail "$action: $(grep -o 'class="banner">[^<]*' "$WORK/post.html")"
done
wait_for 60 commands_end_with 'init|drawer 1 pulse 50 ms on, 500 ms off|init|drawer 2 pulse 50 ms on, 500 ms off|init|feed 96|cut full' \
  || fail "the button jobs did not reach the printer in order: $(all_commands | tail -7 | paste -sd'|' -)"
wait_for 60 no_active_jobs || fail "jobs still active"
wait_for 30 count_matches || fail "paper count $(used_um) um after the buttons, the streams moved $(um_of_rows "$(total_rows)") um"

echo "== roll length on the page"
post_action roll-length "roll-length=2"
grep -q 'Roll length saved.' "$WORK/post.html" || fail "roll length not saved"
level="$(python3 -c "print((2000000 - $(used_um)) * 100 // 2000000)")"
wait_for 10 level_is "$level" || fail "a 2 m roll with $(used_um) um used shows $(marker_level)%, not $level%"
reasons_exclude media-low || fail "a roll at $level% is low"
post_action roll-length "roll-length=lots"
grep -q 'The roll length must be a number of metres' "$WORK/post.html" || fail "a bad length was taken"

echo "== the count survives a restart"
stop_server
[ "$SERVER_STATUS" = 0 ] || fail "server ended with $SERVER_STATUS"
grep -qx 'roll-length-mm=2000' "$(paper_file)" || fail "the roll length was not kept: $(cat "$(paper_file)")"
# A roll nearly used up while the server was down.
sed -i 's/^used-um=.*/used-um=1900000/' "$(paper_file)"
start_server
IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/rv80"
wait_for 30 level_is 5 || fail "after the restart marker-levels is $(marker_level), not 5"
reasons_include media-low || fail "after the restart the low roll is not low"
supply_attrs > "$WORK/supply-low.txt"
# The printer's own page says it too, with the paper left and the buttons.
curl -s "http://127.0.0.1:$APP_PORT/rv80/" > "$WORK/printer-low.html"
for text in 'Paper low: have a new roll ready\.' 'Paper left</a>: 0\.1 m of 2 m left (5%)' 'value="Identify Printer"' \
  '>Paper and drawer</a>'; do
  grep -q "$text" "$WORK/printer-low.html" || fail "the printer page lacks $text"
done
if [ -n "${RV_SHOTS:-}" ] && command -v chromium >/dev/null; then
  mkdir -p "$RV_SHOTS"
  for page in "rv80/paper paper-low" "rv80/ printer-low"; do
    set -- $page
    timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$(mktemp -d)" \
      --hide-scrollbars --window-size=1200,1600 --screenshot="$RV_SHOTS/$2.png" "http://127.0.0.1:$APP_PORT/$1" \
      > "$WORK/chromium.log" 2>&1 || echo "note: no screenshot of $1"
  done
fi

echo "== paper out, then paper again: a new roll"
echo paper-out > "$WORK/printer-state"
wait_for 60 reasons_include media-empty || fail "paper out not seen"
rows_at_new_roll="$(total_rows)"
echo normal > "$WORK/printer-state"
wait_for 60 level_is 100 || fail "no new roll after paper out: marker-levels $(marker_level)"
reasons_exclude media-low || fail "a new roll is still low"
used_is 0 || fail "the kept count is $(used_um) um after the new roll"

echo "== New roll on the page"
ipptool -t -f "$SAMPLES/logo.png" -d filetype=image/png "$IPP_URI" /usr/share/cups/ipptool/print-job.test \
  > "$WORK/print-4.out" 2>&1 || fail "print 4"
wait_for 60 no_active_jobs || fail "print 4 still active"
wait_for 30 count_matches "$rows_at_new_roll" || fail "a receipt on a new roll: $(used_um) um counted"
level="$(python3 -c "print((2000000 - $(used_um)) * 100 // 2000000)")"
[ "$level" -lt 100 ] && wait_for 30 level_is "$level" || fail "a receipt on a new 2 m roll left $(marker_level)%, not $level%"
post_action new-roll
grep -q 'New roll: the paper count starts again.' "$WORK/post.html" || fail "New roll refused"
level_is 100 || fail "New roll left $(marker_level)%"
if [ -n "${RV_SHOTS:-}" ] && command -v chromium >/dev/null; then
  timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$(mktemp -d)" \
    --hide-scrollbars --window-size=1200,1600 --screenshot="$RV_SHOTS/paper-new-roll.png" "$(page_url)" \
    > "$WORK/chromium.log" 2>&1 || echo "note: no screenshot"
fi

[ "$failures" -eq 0 ] && echo "PASS: paper, identify, drawer and cutter" || { echo "$failures failure(s)"; exit 1; }
