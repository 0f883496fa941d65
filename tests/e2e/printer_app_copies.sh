#!/usr/bin/env bash
# Copies of PWG raster jobs through the printer application into the printer
# simulator, against the filter's bytes for the same pages and options:
# collated copies (the printer's default, and asked for) are the filter's
# stream of the pages in sets, p1 p2 p1 p2, each of one copy; uncollated
# copies and a job of one page are the filter's pages of NumCopies copies.
# Then a job whose kept pages would pass the 64 MB budget is collated in
# parts and says so, the server staying small, and a job canceled while the
# printer holds its kept copies ends at once.
#   printer_app_copies.sh APP SIMULATOR FILTER RASTER_MAKER PPD
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
FILTER="$3" MAKER="$4" PPD="$5"
CHECK="$HERE/receipt_checks.py"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$2"
if [ ! -x "$FILTER" ] || [ ! -x "$MAKER" ] || [ ! -f "$PPD" ]; then
  echo "SKIP: needs the filter, raster_maker and the 80 mm printer description"
  exit 77
fi

# The printer answers "normal" until two pictures of a job arrived, then
# what $WORK/printer-state says.
start_simulator --state-after-pictures 2
start_server
add_printer rv80

# filter_bytes OUT "OPTIONS" RASTER: the filter's output for RASTER with the
# job OPTIONS over the shipped description, no back channel, short bounds.
filter_bytes() {
  env -i PATH=/usr/bin:/bin PPD="$PPD" RASTERTOVANTREL_POLL_MS=1 RASTERTOVANTREL_ANSWER_MS=1 \
    RASTERTOVANTREL_SILENCE_MS=1 RASTERTOVANTREL_COPY_ANSWER_MS=1 \
    "$FILTER" 1 tester copies 1 "$2" < "$3" > "$1" 2> "$1.err" 3<&- \
    || fail "the filter failed on $3 with \"$2\": $(tail -2 "$1.err")"
}

# The pages: 8-bit gray, 576 dots wide, each with its own content. The
# PWG raster goes to the application; the filter gets the same pages as
# CUPS raster with NumCopies 1, the pages again after them for a second set
# (a stream's pages stand alone after its 4-byte sync word), or with
# NumCopies N.
PAGES=(576x200:8:k 576x150:8:k)
"$MAKER" pwg "$WORK/two.pwg" "${PAGES[@]}"
"$MAKER" pwg "$WORK/one.pwg" "${PAGES[0]}"
"$MAKER" raster "$WORK/two-1.ras" "${PAGES[@]/%/:1}"
cp "$WORK/two-1.ras" "$WORK/two-sets2.ras"
tail -c +5 "$WORK/two-1.ras" >> "$WORK/two-sets2.ras"
cp "$WORK/two-sets2.ras" "$WORK/two-sets3.ras"
tail -c +5 "$WORK/two-1.ras" >> "$WORK/two-sets3.ras"
"$MAKER" raster "$WORK/two-2.ras" "${PAGES[@]/%/:2}"
"$MAKER" raster "$WORK/one-2.ras" "${PAGES[0]}:2"

# print_copies DOC COPIES CUT DRAWER [HANDLING]: a Print-Job of DOC; sets ID.
print_copies() {
  local doc="$1" copies="$2" cut="$3" drawer="$4" handling="${5:-}" args=()
  [ -n "$handling" ] && args=(-d handling="$handling")
  ipptool -tv -f "$doc" -d copies="$copies" -d cut="$cut" -d drawer="$drawer" "${args[@]}" "$IPP_URI" \
    "$HERE/print-copies.test" > "$WORK/ipptool.out" 2>&1 || fail "Print-Job of $doc: $(tail -3 "$WORK/ipptool.out")"
  ID="$(sed -n 's/^ *job-id (integer) = //p' "$WORK/ipptool.out" | head -1)"
}
job_state() {
  ipptool -tv -d job_id="$1" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null \
    | sed -n 's/^ *job-state (enum) = //p'
}
job_is() { [ "$(job_state "$1")" = "$2" ]; }

echo "== copies against the filter's bytes"
n=0
#      what | document | copies | vantrel-cut | vantrel-cash-drawer | handling | filter input | filter options
cases=(
  "collated by default|two.pwg|2|partial-after-page|drawer-1-start||two-sets2.ras|PaperCutMode=3 CashDrawer=1"
  "collated|two.pwg|3|full-after-job|drawer-2-end|separate-documents-collated-copies|two-sets3.ras|PaperCutMode=2 CashDrawer=4"
  "uncollated|two.pwg|2|full-after-page|none|separate-documents-uncollated-copies|two-2.ras|PaperCutMode=4"
  "one page, collated|one.pwg|2|partial-after-page|none|separate-documents-collated-copies|one-2.ras|PaperCutMode=3"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what doc copies cut drawer handling input options <<< "$c"
  print_copies "$WORK/$doc" "$copies" "$cut" "$drawer" "$handling"
  n=$((n + 1))
  wait_for 120 has_printed "$n" || { fail "$what: job ${ID:-?} never reached the printer"; continue; }
  wait_for 60 job_is "$ID" completed || fail "$what: job $ID ended $(job_state "$ID")"
  filter_bytes "$WORK/filter-$n.out" "$options TrimBlank=0" "$WORK/$input"
  stream="$(printed_streams | sed -n "${n}p")"
  if python3 "$CHECK" samestream "$stream.bin" "$WORK/filter-$n.out" > "$WORK/check-$n.out"; then
    echo "ok: $what, $copies copies: $(cat "$WORK/check-$n.out")"
  else
    fail "$what, $copies copies: not the filter's bytes: $(cat "$WORK/check-$n.out")"
  fi
done
grep -q "Copies: 2, uncollated." "$WORK/app.log" || fail "the log does not say when copies are uncollated"
grep -q "Copies: 3, collated." "$WORK/app.log" || fail "the log does not say when copies are collated"

echo "== a job whose kept pages pass the budget is collated in parts"
# Some 900 000 rows go through the page pipeline: minutes under a sanitizer,
# where the unit tests' small budgets cover the parts instead.
if [ -n "${RV_SANITIZED:-}" ]; then
  echo "skipped in a sanitizer build"
else
# 150 blank pages of 1 m: 577 kB each to keep (nothing to print, TrimBlank
# both), about 116 of them fill the 64 MB.
blank=()
for _ in $(seq 1 150); do blank+=(576x7900:8:k:1:white); done
"$MAKER" pwg "$WORK/blank.pwg" "${blank[@]}"
cat > "$WORK/blank.test" <<'EOT'
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name root
  ATTR mimeMediaType document-format image/pwg-raster
  GROUP job-attributes-tag
  ATTR integer copies 2
  ATTR keyword vantrel-trim both
  FILE $filename
  STATUS successful-ok
  EXPECT job-id
}
EOT
ipptool -tv -f "$WORK/blank.pwg" "$IPP_URI" "$WORK/blank.test" > "$WORK/ipptool.out" 2>&1 \
  || fail "Print-Job of the blank pages: $(tail -3 "$WORK/ipptool.out")"
ID="$(sed -n 's/^ *job-id (integer) = //p' "$WORK/ipptool.out" | head -1)"
wait_for 120 job_is "$ID" completed || fail "the job of blank pages ended $(job_state "$ID")"
message="$(ipptool -tv -d job_id="$ID" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null \
  | sed -n 's/^ *job-state-message ([^)]*) = //p')"
[[ "$message" == "Too many pages to collate at once: pages 1 to "*" were printed with all their copies before page "* ]] \
  || fail "the job's message does not say that its copies were collated in parts: $message"
hwm_kb="$(awk '/^VmHWM/ {print $2}' "/proc/$SERVER_PID/status")"
echo "ok: $message; server peak RSS (VmHWM) $((hwm_kb / 1024)) MB"
[ "$hwm_kb" -le $((256 * 1024)) ] || fail "the server's peak RSS is $hwm_kb kB, over 256 MB"
fi

echo "== a job canceled while its kept copies wait for the printer"
# After the first set (two pictures) the printer is out of paper: the kept
# copies wait for it, and a cancel ends the job there.
echo paper-out > "$WORK/printer-state"
print_copies_bg() { print_copies "$WORK/two.pwg" 3 partial-after-page none; }
print_copies_bg &
client=$!
PIDS+=("$client")
printer_waits() { grep -q "Waiting for the printer" "$WORK/app.log"; }
wait_for 120 printer_waits || fail "the kept copies did not wait for the printer"
start="$(date +%s.%N)"
app cancel -d rv80 > "$WORK/cancel.out" 2>&1 || fail "cancel failed: $(cat "$WORK/cancel.out")"
wait "$client" || true
ID="$(sed -n 's/^ *job-id (integer) = //p' "$WORK/ipptool.out" | head -1)"
wait_for 60 job_is "$ID" canceled || fail "job $ID ended $(job_state "$ID") after the cancel"
python3 -c "print('cancel to job canceled: %.2f s' % ($(date +%s.%N) - $start))"
echo normal > "$WORK/printer-state"
n=$((n + 1))
wait_for 60 has_printed "$n" || fail "the canceled job's stream never ended"
pictures="$(grep -c '^raster' "$(printed_streams | sed -n "${n}p").txt" || true)"
[ "$pictures" = 2 ] || fail "the canceled job printed $pictures pictures, not the first set of 2"
echo "ok: job $ID canceled after its first set ($pictures pictures)"

stop_server
[ "$SERVER_STATUS" = 0 ] || fail "the server ended with status $SERVER_STATUS"
echo "$failures failed"
[ "$failures" -eq 0 ] || { echo "--- server log (last 30 lines)"; tail -30 "$WORK/app.log"; }
[ "$failures" -eq 0 ]
