#!/usr/bin/env bash
# End-to-end test of the printer application: the server on a loopback port
# with its own state folder, a printer added for the printer simulator, PNG,
# JPEG and PWG raster jobs through ipptool and the submit sub-command, a job
# held while the simulator reports paper out, the web pages, CUPS
# printing the sample receipt through an IPP Everywhere queue on it (Apple
# raster too, through ipptool), and another maker's ESC/POS printer (a 1 m
# receipt, real-time sequences in picture data, faults that hold the job).
#   printer_app_e2e.sh APP SIMULATOR SAMPLE_DIR FILTER
# Exits 77 (skipped) when not root or a needed program is missing.
# Screenshots of the web pages (headless Chromium, when installed) go to
# $RV_SHOTS (default: the work folder, kept when RV_KEEP_E2E is set).
set -euo pipefail

APP="$1" SIMULATOR="$2" SAMPLES="$3" FILTER="$4"
HERE="$(cd "$(dirname "$0")" && pwd)"
CHECK="$HERE/receipt_checks.py"
LOGO_PS="$HERE/../../tools/samples/logo.ps"

for tool in ipptool curl gs python3 cupsd lpadmin; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing"
    exit 77
  fi
done
if [ "$(id -u)" -ne 0 ] || [ ! -x "$APP" ]; then
  echo "SKIP: needs root and the printer application"
  exit 77
fi

# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"

WORK="$(mktemp -d /tmp/rv-app-e2e.XXXXXX)"
chmod 755 "$WORK"
SHOTS="${RV_SHOTS:-$WORK/shots}"
mkdir -p "$SHOTS" "$WORK/state" "$WORK/out"
PIDS=()
failures=0
CUPS_STARTED=""

# The server and every client sub-command share this environment: the state
# folder, and no D-Bus, so that DNS-SD stays off.
export SNAP_COMMON="$WORK/state"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no-dbus"

cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  [ -n "$CUPS_STARTED" ] && cupsd_stop
  if [ "$failures" -eq 0 ] && [ -z "${RV_KEEP_E2E:-}" ] && [ -z "${RV_SHOTS:-}" ]; then rm -rf "$WORK"; else echo "kept: $WORK"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

die_with_logs() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  echo "--- server log (last 40 lines)"; tail -40 "$WORK/app.log" 2>/dev/null || true
  echo "--- simulator log"; tail -20 "$WORK/simulator.log" 2>/dev/null || true
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 0.2 s until COMMAND succeeds.
wait_for() {
  local limit=$(($1 * 5)) i
  shift
  for i in $(seq 1 "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  return 1
}

server_alive() { kill -0 "$SERVER_PID" 2>/dev/null; }

# app SUBCOMMAND...: a client sub-command, only while our server runs (a
# client that finds no server would start one of its own).
app() {
  server_alive || die_with_logs "the server is not running before '$*'"
  "$APP" "$@"
}

# Streams the simulator received that printed a picture, in order.
printed_streams() {
  local f
  for f in $(cd "$WORK/out" && ls job-*.done 2>/dev/null | sort -V); do
    grep -q '^raster' "$WORK/out/${f%.done}.txt" && echo "$WORK/out/${f%.done}"
  done
  return 0
}
printed_count() { printed_streams | wc -l; }
has_printed() { [ "$(printed_count)" -ge "$1" ]; }
# nth_print N: the N-th printed stream (path without extension).
nth_print() { printed_streams | sed -n "${1}p"; }

IPP_URI=""
job_attr() {
  ipptool -c -d job_id="$1" "$IPP_URI" "$HERE/get-job.test" 2>/dev/null | sed -n 2p
}
job_state() { job_attr "$1" | cut -d, -f1; }
job_is() { [ "$(job_state "$1")" = "$2" ]; }
printer_reasons() {
  ipptool -tv "$IPP_URI" /usr/share/cups/ipptool/get-printer-attributes.test 2>/dev/null \
    | sed -n 's/^ *printer-state-reasons ([^)]*) = //p'
}
reasons_include() { printer_reasons | grep -q -- "$1"; }
reasons_exclude() { ! printer_reasons | grep -q -- "$1"; }

screenshot() {  # screenshot URL FILE
  command -v chromium >/dev/null || return 0
  timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=900,1400 \
    --screenshot="$2" "$1" > "$WORK/chromium.log" 2>&1 || echo "note: no screenshot of $1"
}

# expect_print N WHAT ROWS: the N-th print holds one raster image of 72 bytes
# (576 dots) by ROWS rows, leaves no command unfinished and inked enough.
expect_print() {
  local n="$1" what="$2" rows="$3" base
  wait_for 120 has_printed "$n" || { fail "$what never reached the printer"; return 0; }
  base="$(nth_print "$n")"
  grep -q "^raster 72x$rows\$" "$base.txt" || fail "$what: expected raster 72x$rows, got $(grep '^raster' "$base.txt" | tr '\n' ' ')"
  grep -q '^unfinished' "$base.txt" && fail "$what left the printer inside a command"
  python3 "$CHECK" inked "$base.pbm" 2000 || fail "$what printed too little"
  echo "ok: $what -> $(grep '^raster' "$base.txt" | tr '\n' ' ')"
}

echo "== documents"
cp "$SAMPLES/logo.png" "$WORK/logo.png"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeggray -r203 -sOutputFile="$WORK/logo.jpg" "$LOGO_PS"
# The receipt as PWG raster: 8-bit gray, 576 dots (72 mm) wide at 203 dpi.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r203 -dDEVICEWIDTHPOINTS=204.3 -dDEVICEHEIGHTPOINTS=340.2 \
  -dFIXEDMEDIA -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$WORK/receipt.pwg" "$SAMPLES/receipt.pdf" \
  > /dev/null
# And as Apple raster (URF W8).
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=urf -r203 -dDEVICEWIDTHPOINTS=204.3 -dDEVICEHEIGHTPOINTS=340.2 \
  -dFIXEDMEDIA -dcupsColorSpace=18 -dcupsBitsPerColor=8 -sOutputFile="$WORK/receipt.urf" "$SAMPLES/receipt.pdf" \
  > /dev/null
RECEIPT_ROWS=$(( $(python3 -c "print(round(340.2 / 72 * 203))") + 120 ))

echo "== simulator and server"
echo normal > "$WORK/printer-state"
"$SIMULATOR" --listen 0 --out "$WORK/out" --state-file "$WORK/printer-state" --port-file "$WORK/sim-port" \
  2> "$WORK/simulator.log" &
PIDS+=($!)
wait_for 30 test -s "$WORK/sim-port" || die_with_logs "the simulator did not start"
SIM_PORT="$(cat "$WORK/sim-port")"

APP_PORT="$(cupsd_free_port)"
"$APP" server -o server-port="$APP_PORT" -o listen-hostname=127.0.0.1 -o server-options=no-tls \
  -o log-file="$WORK/app.log" -o log-level=debug > "$WORK/server.out" 2>&1 &
SERVER_PID=$!
PIDS+=("$SERVER_PID")
wait_for 60 curl -sf "http://127.0.0.1:$APP_PORT/" || die_with_logs "the server does not answer on port $APP_PORT"

app add -d rv80 -v "socket://127.0.0.1:$SIM_PORT" -m vantrel_tp80 > "$WORK/add.out" 2>&1 \
  || die_with_logs "add failed: $(cat "$WORK/add.out")"
IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/rv80"
# The first prints are compared with their documents page for page: blank
# paper is printed too (the default, as in the filter's printer
# descriptions, leaves it out at both ends).
ipptool -t "$IPP_URI" "$HERE/set-trim-none.test" > "$WORK/set-trim-none.out" 2>&1 \
  || fail "the printer's default for blank paper could not be set: $(tail -3 "$WORK/set-trim-none.out")"
app printers > "$WORK/printers.out" 2>&1
grep -qx rv80 "$WORK/printers.out" || fail "printers does not list rv80: $(cat "$WORK/printers.out")"
app drivers > "$WORK/drivers.out" 2>&1
grep -q 'vantrel_tp58' "$WORK/drivers.out" || fail "drivers does not list the 58 mm driver"

echo "== ipptool Print-Job: PNG, JPEG, PWG raster, Apple raster"
n=0
for doc in "logo.png image/png 408" "logo.jpg image/jpeg 408" "receipt.pwg image/pwg-raster $RECEIPT_ROWS" \
  "receipt.urf image/urf $RECEIPT_ROWS"; do
  set -- $doc
  ipptool -t -f "$WORK/$1" -d filetype="$2" "$IPP_URI" /usr/share/cups/ipptool/print-job.test \
    > "$WORK/ipptool-$1.out" 2>&1 || fail "ipptool print-job of $1: $(tail -5 "$WORK/ipptool-$1.out")"
  n=$((n + 1))
  expect_print "$n" "ipptool $1" "$3"
done
python3 "$CHECK" layout "$(nth_print 3).pbm" "$SAMPLES/receipt.pdf" 120 || fail "receipt layout (ipptool PWG raster)"
python3 "$CHECK" layout "$(nth_print 4).pbm" "$SAMPLES/receipt.pdf" 120 || fail "receipt layout (ipptool Apple raster)"

echo "== submit sub-command: PNG and PWG raster"
for doc in "logo.png 408" "receipt.pwg $RECEIPT_ROWS"; do
  set -- $doc
  out="$(app submit -d rv80 "$WORK/$1" 2>&1)" || fail "submit $1: $out"
  n=$((n + 1))
  expect_print "$n" "submit $1" "$2"
done

echo "== submit to the last byte at the printer: the sample receipt as a PNG"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r203 -sOutputFile="$WORK/receipt.png" "$SAMPLES/receipt.pdf"
start="$(date +%s.%N)"
out="$(app submit -d rv80 "$WORK/receipt.png" 2>&1)" || fail "submit receipt.png: $out"
n=$((n + 1))
expect_print "$n" "submit receipt.png" "$RECEIPT_ROWS"
if has_printed "$n"; then
  last="$(awk '{print $3}' "$(nth_print "$n").done")"
  python3 -c "print('submit to last byte at the printer (sample receipt PNG): %.2f s' % ($last - $start))"
fi

echo "== hostile documents: each ends aborted with its reason, the server stays up and small"
mkdir -p "$WORK/hostile"
python3 "$HERE/hostile_documents.py" "$WORK/receipt.pwg" "$WORK/hostile" > "$WORK/hostile.out" \
  || die_with_logs "the hostile documents were not made"
job_message() {
  ipptool -tv -d job_id="$1" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null \
    | sed -n 's/^ *job-state-message ([^)]*) = //p'
}
before_hostile="$(printed_count)"
for doc in "tall-1x100000.png document-unprintable-error 7207.09 m long" \
  "strip-10x2000.png document-unprintable-error 14.41 m long" \
  "square-18900.png document-unprintable-error PNG pictures of at most 33554432 pixels" \
  "claims-200000-rows.pwg document-unprintable-error 200000 rows (25.02 m) long" \
  "claims-1200000-rows.pwg document-unprintable-error 1200000 rows" \
  "cut-inside-page.pwg document-format-error ends after 959 of its 5000 rows"; do
  set -- $doc
  file="$1" reason="$2"
  shift 2
  text="$*"
  out="$(app submit -d rv80 "$WORK/hostile/$file" 2>&1)" || { fail "submit $file: $out"; continue; }
  id="${out##*-}"
  wait_for 120 job_is "$id" aborted || { fail "$file: job $id ended $(job_state "$id")"; continue; }
  msg="$(job_message "$id")"
  [[ "$msg" == *"$text"* ]] || fail "$file: job-state-message \"$msg\" does not say \"$text\""
  job_attr "$id" | grep -q -- "$reason" || fail "$file: job-state-reasons \"$(job_attr "$id")\" lack $reason"
  server_alive || die_with_logs "the server ended on $file"
  echo "ok: $file -> job $id aborted: $msg"
done
[ "$(printed_count)" -eq "$before_hostile" ] || fail "a hostile document reached the printer"
app jobs -d rv80 > "$WORK/jobs.out" 2>&1 || fail "jobs failed: $(cat "$WORK/jobs.out")"
hwm_kb="$(awk '/^VmHWM/ {print $2}' "/proc/$SERVER_PID/status")"
echo "server peak RSS (VmHWM) after the hostile documents: $((hwm_kb / 1024)) MB"
# (Sanitizer builds hold shadow memory and a quarantine of freed blocks.)
[ -n "${RV_SANITIZED:-}" ] || [ "$hwm_kb" -le $((256 * 1024)) ] \
  || fail "the server's peak RSS is $hwm_kb kB, over 256 MB"
curl -sf "http://127.0.0.1:$APP_PORT/jobmessages" > "$WORK/jobmessages.html" || fail "no job messages page"
for text in "14.41 m long" "document-unprintable-error" "ends after 959 of its 5000 rows" "document-format-error"; do
  grep -q "$text" "$WORK/jobmessages.html" || fail "the job messages page lacks \"$text\""
done
screenshot "http://127.0.0.1:$APP_PORT/jobmessages" "$SHOTS/refused-jobs.png"

echo "== a format the printers do not take"
if out="$(app submit -d rv80 "$SAMPLES/receipt.pdf" 2>&1)"; then
  fail "submit of a PDF exited 0: $out"
else
  [[ "$out" == *"application/pdf"* ]] || fail "submit of a PDF does not say why: $out"
  echo "ok: submit of a PDF refused: $out"
fi
jobs_before="$(app jobs -d rv80 2>/dev/null | wc -l)"
for format in application/pdf application/postscript; do
  file="$SAMPLES/receipt.pdf"
  [ "$format" = application/postscript ] && file="$HERE/long_receipt.ps"
  ipptool -t -f "$file" -d format="$format" "$IPP_URI" "$HERE/print-refused-format.test" \
    > "$WORK/refused-format.out" 2>&1 \
    || fail "a $format document was not refused over IPP: $(grep -E 'FAIL|status-code|EXPECTED' "$WORK/refused-format.out" | head -5)"
done
[ "$(app jobs -d rv80 2>/dev/null | wc -l)" -eq "$jobs_before" ] || fail "a refused document left a job behind"
server_alive || die_with_logs "the server ended after the refused formats"

echo "== web pages"
curl -sf "http://127.0.0.1:$APP_PORT/rv80/printing" > "$WORK/defaults.html" || fail "no printing defaults page"
for text in "Picture shading" "Grays as fine scattered dots" "Brightness" "Contrast" "Print darkness" "Paper cut" \
  "Full cut after the job" "Cash drawer" "Open drawer 1 after printing" "Blank paper" "3 mm steps"; do
  grep -q "$text" "$WORK/defaults.html" || fail "printing defaults page lacks \"$text\""
done
# Only what a receipt printer acts on: pictures are never turned, and
# quality, content optimisation and scaling change nothing.
for field in orientation-requested print-quality print-content-optimize print-scaling; do
  grep -q "name=\"$field\"" "$WORK/defaults.html" && fail "printing defaults page has a $field control"
done
screenshot "http://127.0.0.1:$APP_PORT/rv80/printing" "$SHOTS/printing-defaults.png"
# One media menu with every length, the 3 m receipt included, the default
# marked; no other menu (PAPPL's had two identical "Continuous" ones).
curl -sf "http://127.0.0.1:$APP_PORT/rv80/media" > "$WORK/media.html" || fail "no media page"
grep -q '<select' "$WORK/media.html" && fail "the media page has another menu: $(grep -o '<select[^>]*>' "$WORK/media.html")"
[ "$(grep -o 'name="ready0-size"' "$WORK/media.html" | wc -l)" -eq 5 ] \
  || fail "the media menu has not the 5 lengths: $(grep -o 'name="ready0-size" value="[^"]*"' "$WORK/media.html")"
for text in "Page up to 80 mm long" "Page up to 200 mm long" "Receipt, up to 1 m" "Long receipt, up to 3 m"; do
  grep -q "$text" "$WORK/media.html" || fail "the media menu lacks \"$text\""
done
grep -q 'value="om_80x1000mm_80x1000mm" checked> Receipt, up to 1 m' "$WORK/media.html" \
  || fail "the media menu does not mark the 1 m receipt"
screenshot "http://127.0.0.1:$APP_PORT/rv80/media" "$SHOTS/media.png"
# Both pages save what they show, and refuse what they do not.
page_session() { curl -sf "$1" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -1; }
page_post() {  # page_post PAGE FORM: the banner (the session value is the server's, from any page's form)
  local session
  session="$(page_session "http://127.0.0.1:$APP_PORT/rv80/")"
  curl -sf "http://127.0.0.1:$APP_PORT/rv80/$1" --data "session=$session&$2" | sed -n 's/.*class="banner">\([^<]*\).*/\1/p'
}
printer_default() {  # printer_default NAME: the printer's NAME-default
  printf '{\nOPERATION Get-Printer-Attributes\nGROUP operation-attributes-tag\nATTR charset attributes-charset utf-8\nATTR language attributes-natural-language en\nATTR uri printer-uri $uri\nATTR keyword requested-attributes %s-default\n}\n' "$1" > "$WORK/default.test"
  ipptool -tv "$IPP_URI" "$WORK/default.test" 2>/dev/null | sed -n "s/^ *$1-default ([^)]*) = //p"
}
for form in "media ready0-size=om_80x3000mm_80x3000mm media om_80x3000mm_80x3000mm" \
  "media ready0-size=om_80x1000mm_80x1000mm media om_80x1000mm_80x1000mm" \
  "printing vantrel-density=6 vantrel-density 6" "printing vantrel-density=4 vantrel-density 4"; do
  set -- $form
  banner="$(page_post "$1" "$2")"
  [ "$banner" = "Changes saved." ] || fail "$1 page, $2: \"$banner\""
  [ "$(printer_default "$3")" = "$4" ] || fail "$1 page, $2: $3-default is $(printer_default "$3")"
done
banner="$(page_post media ready0-size=om_80x297mm_80x297mm)"
[ "$banner" = "Unknown media size." ] || fail "the media page took a size it does not list: \"$banner\""
[ "$(printer_default media)" = om_80x1000mm_80x1000mm ] || fail "a refused size changed media-default"
# The header: the application's name first (before the other links), the
# receipt printer as its icon, as on the printer's status.
curl -sf "http://127.0.0.1:$APP_PORT/jobmessages" | sed -n '/class="header"/,/<\/div>/p' > "$WORK/header.html"
grep -o 'href="[^"]*">[^<]*</a>' "$WORK/header.html" | head -1 | grep -q 'href="/"> Vantrel receipt printers' \
  || fail "the header does not start with the application's name: $(grep -o '>[^<]\+</a>' "$WORK/header.html" | tr '\n' ' ')"
curl -sf "http://127.0.0.1:$APP_PORT/navicon.png" > "$WORK/navicon.png" && curl -sf "http://127.0.0.1:$APP_PORT/rv80/icon-sm.png" > "$WORK/icon-sm.png"
cmp -s "$WORK/navicon.png" "$WORK/icon-sm.png" || fail "the header's icon is not the receipt printer"

echo "== Print Test Page on the printer's web page"
curl -sf "http://127.0.0.1:$APP_PORT/rv80/" > "$WORK/printer-page0.html" || fail "no printer page"
session="$(grep -o 'name="session" value="[^"]*"' "$WORK/printer-page0.html" | head -1 | sed 's/.*value="//; s/"$//')"
curl -sf -d "session=$session&action=print-test-page" "http://127.0.0.1:$APP_PORT/rv80/" > "$WORK/testpage.html" \
  || fail "the Print Test Page form was refused"
n=$((n + 1))
expect_print "$n" "test page" 814
[ -f "$(nth_print "$n").png" ] && cp "$(nth_print "$n").png" "$SHOTS/test-page-print.png"

echo "== out of paper: the job waits and says why, then completes"
echo paper-out > "$WORK/printer-state"
out="$(app submit -d rv80 "$WORK/logo.png" 2>&1)" || fail "submit while out of paper: $out"
held="${out##*-}"
wait_for 60 reasons_include media-empty || fail "printer-state-reasons never showed media-empty: $(printer_reasons)"
sleep 1
job_is "$held" processing || fail "job $held was $(job_state "$held") while the printer was out of paper"
has_printed $((n + 1)) && fail "job $held printed while the printer was out of paper"
curl -sf "http://127.0.0.1:$APP_PORT/rv80/" > "$WORK/printer-page.html" || fail "no printer page"
grep -q "Out of paper" "$WORK/printer-page.html" || fail "the printer page does not say \"Out of paper\""
ipptool -tv -d job_id="$held" "$IPP_URI" "$HERE/get-job-message.test" > "$WORK/held-job.out" 2>&1 || true
grep -q 'Waiting for the printer: Out of paper' "$WORK/held-job.out" \
  || fail "the held job's message does not say why: $(grep job-state-message "$WORK/held-job.out")"
# The status in sentences with one full stop each, the waiting job's
# message in the job list.
grep -q '\.\.' "$WORK/printer-page.html" && fail "the printer page has a doubled full stop: $(grep -o '[^>]*\.\.[^<]*' "$WORK/printer-page.html" | head -1)"
grep -q 'class="job-message">Waiting for the printer: Out of paper' "$WORK/printer-page.html" \
  || fail "the printer page's job list does not say why job $held waits"
grep -q 'Paper left</a>: [0-9.]* m of 80 m left' "$WORK/printer-page.html" || fail "the printer page does not show the paper left"
screenshot "http://127.0.0.1:$APP_PORT/rv80/" "$SHOTS/printer-paper-out.png"
curl -sf "http://127.0.0.1:$APP_PORT/rv80/jobs" > "$WORK/jobs-page.html" || fail "no jobs page"
grep -q 'class="job-message">Waiting for the printer: Out of paper' "$WORK/jobs-page.html" \
  || fail "the jobs page does not say why job $held waits"
screenshot "http://127.0.0.1:$APP_PORT/rv80/jobs" "$SHOTS/jobs-waiting-for-paper.png"
curl -sf "http://127.0.0.1:$APP_PORT/jobmessages" > "$WORK/jobmessages-paper-out.html" || fail "no job messages page"
grep -q "Waiting for the printer: Out of paper" "$WORK/jobmessages-paper-out.html" \
  || fail "the job messages page does not say why job $held waits"
screenshot "http://127.0.0.1:$APP_PORT/jobmessages" "$SHOTS/job-waiting-for-paper.png"
echo normal > "$WORK/printer-state"
wait_for 60 job_is "$held" completed || fail "job $held ended $(job_state "$held") after the paper came back"
n=$((n + 1))
expect_print "$n" "held job $held" 408
wait_for 30 reasons_exclude media-empty || fail "media-empty still shown after the paper came back"
# Idle after the job: ready, with the last job's end, not "0 jobs".
idle_page() {  # idle_page PATH: the page says so
  curl -sf "http://127.0.0.1:$APP_PORT/$1" > "$WORK/idle.html" \
    && grep -q "Idle, ready\. No jobs waiting\. Last job: $held, completed at" "$WORK/idle.html"
}
for page in rv80/ ""; do
  wait_for 30 idle_page "$page" \
    || fail "/$page after job $held: $(grep -o 'id="printer-status">.*' "$WORK/idle.html" | sed 's/<[^>]*>/ /g' | head -1)"
  grep -q '0 jobs' "$WORK/idle.html" && fail "/$page still says \"0 jobs\""
done
screenshot "http://127.0.0.1:$APP_PORT/" "$SHOTS/home-idle.png"
screenshot "http://127.0.0.1:$APP_PORT/rv80/" "$SHOTS/printer-idle.png"

echo "== the jobs page: a held job released from it prints, one canceled there does not"
for action in release-job cancel-job; do
  out="$(app submit -d rv80 -o job-hold-until=indefinite "$WORK/logo.png" 2>&1)" || fail "submit held: $out"
  id="${out##*-}"
  wait_for 30 job_is "$id" pending-held || fail "job $id is $(job_state "$id"), not held"
  grep -q "value=\"release-job\"><input type=\"hidden\" name=\"job-id\" value=\"$id\"" \
    <(curl -sf "http://127.0.0.1:$APP_PORT/rv80/jobs") || fail "the jobs page offers no Release Job for job $id"
  banner="$(page_post jobs "action=$action&job-id=$id")"
  if [ "$action" = release-job ]; then
    [ "$banner" = "Job released." ] || fail "release of job $id: \"$banner\""
    n=$((n + 1))
    expect_print "$n" "released job $id" 408
    wait_for 60 job_is "$id" completed || fail "released job $id ended $(job_state "$id")"
  else
    [ "$banner" = "Job canceled." ] || fail "cancel of job $id: \"$banner\""
    wait_for 30 job_is "$id" canceled || fail "canceled job $id is $(job_state "$id")"
  fi
done
[ "$(page_post jobs "action=cancel-job&job-id=9999")" = "Invalid job ID." ] || fail "a job id that does not exist was taken"

echo "== CUPS: an IPP Everywhere queue on the application prints the sample receipt"
# The default medium is a receipt up to 1 m long, on which CUPS centres a
# shorter page: blank paper at both ends is left out, as the filter's
# printer descriptions have it.
ipptool -t "$IPP_URI" "$HERE/set-trim-both.test" > "$WORK/set-trim.out" 2>&1 \
  || fail "the printer's default for blank paper could not be set: $(tail -3 "$WORK/set-trim.out")"
cupsd_start "$FILTER"
CUPS_STARTED=1
lpadmin -p rvapp -E -v "$IPP_URI" -m everywhere > "$WORK/lpadmin.out" 2>&1 \
  || fail "lpadmin -m everywhere failed: $(cat "$WORK/lpadmin.out")"
start="$(date +%s.%N)"
id="$(lp -d rvapp "$SAMPLES/receipt.pdf" | sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')"
n=$((n + 1))
if wait_for 180 has_printed "$n"; then
  base="$(nth_print "$n")"
  last="$(awk '{print $3}' "$base.done")"
  python3 -c "print('submit to last byte at the printer: %.2f s' % ($last - $start))"
  grep '^raster' "$base.txt"
  python3 "$CHECK" inked "$base.pbm" 5000 || fail "the CUPS job printed too little"
  python3 "$CHECK" trimmed "$base.pbm" "$SAMPLES/receipt.pdf" 120 || fail "receipt layout (CUPS through the application)"
else
  fail "CUPS job $id never reached the printer"
  tail -30 "$CUPSD_BASE/log/error_log" || true
fi
cups_done() { lpstat -W completed -o rvapp 2>/dev/null | grep -q "rvapp-$id "; }
wait_for 60 cups_done || fail "CUPS job $id did not complete"

echo "== CUPS: a 300 mm receipt prints at full size, on the default medium and on a custom size"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$WORK/long_receipt.pdf" "$HERE/long_receipt.ps"
for media in "" "Custom.80x300mm"; do
  n=$((n + 1))
  if [ -n "$media" ]; then
    id="$(lp -d rvapp -o media="$media" "$WORK/long_receipt.pdf" | sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')"
  else
    id="$(lp -d rvapp "$WORK/long_receipt.pdf" | sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p')"
  fi
  what="the 300 mm receipt (media ${media:-default})"
  if wait_for 180 has_printed "$n"; then
    base="$(nth_print "$n")"
    echo "$what: $(grep '^raster' "$base.txt" | tr '\n' ' ')"
    # 1:1 from the top of the paper: the bars 5 mm from each end are 290 mm apart.
    python3 "$CHECK" trimmed "$base.pbm" "$WORK/long_receipt.pdf" 120 || fail "$what was not printed at full size"
    grep -E "Page 1: [0-9]+x[0-9]+ dots" "$WORK/app.log" | tail -1 | sed 's/.*Page 1: /  raster page from CUPS: /' || true
  else
    fail "CUPS job $id ($what) never reached the printer"
    tail -30 "$CUPSD_BASE/log/error_log" || true
  fi
  wait_for 60 cups_done || fail "CUPS job $id did not complete"
done

echo "== another maker's ESC/POS printer: a 1 m receipt in images it takes, faults held"
mkdir -p "$WORK/gen/out"
echo normal > "$WORK/gen/state"
"$SIMULATOR" --listen 0 --out "$WORK/gen/out" --state-file "$WORK/gen/state" --port-file "$WORK/gen/port" \
  --dialect escpos 2> "$WORK/gen/simulator.log" &
PIDS+=($!)
wait_for 30 test -s "$WORK/gen/port" || fail "the ESC/POS simulator did not start"
app add -d gen80 -v "socket://127.0.0.1:$(cat "$WORK/gen/port")" -m escpos_80 > "$WORK/gen/add.out" 2>&1 \
  || fail "add of the ESC/POS printer failed: $(cat "$WORK/gen/add.out")"
SAVED_URI="$IPP_URI"
# The streams of the ESC/POS printer that printed (idle status queries make
# streams of their own).
gen_prints() {
  local f
  for f in $(cd "$WORK/gen/out" && ls job-*.done 2>/dev/null | sort -V); do
    grep -q '^raster' "$WORK/gen/out/${f%.done}.txt" && echo "$WORK/gen/out/${f%.done}"
  done
  return 0
}
gen_printed() { [ "$(gen_prints | wc -l)" -ge "$1" ]; }
IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/gen80"
"$(dirname "$SIMULATOR")/raster_maker" pwg "$WORK/gen/metre.pwg" 576x7992:8:k
out="$(app submit -d gen80 "$WORK/gen/metre.pwg" 2>&1)" || fail "submit of the 1 m receipt: $out"
if wait_for 120 gen_printed 1; then
  base="$(gen_prints | sed -n 1p)"
  txt="$base.txt"
  # The generic models' limits: 255 rows and 4000 bytes an image.
  python3 "$CHECK" bands "$txt" 255 4000 7992 || fail "the 1 m receipt in images the ESC/POS printer does not take"
  grep -q '^status query' "$txt" && fail "16 04 04 sent to the ESC/POS printer"
  grep -q '^dle eot 3' "$txt" || fail "no DLE EOT query before the receipt"
  [ -s "$base.realtime" ] && fail "the printer acted on real-time commands: $(head -2 "$base.realtime")"
  cp "$base.png" "$SHOTS/escpos-metre-receipt.png" 2>/dev/null || true
else
  fail "the 1 m receipt never reached the ESC/POS printer"
fi

echo "== another maker's ESC/POS printer: real-time sequences in picture data"
# The same picture on our printer (sent as it is) and on the ESC/POS one: it
# acts on none, and every row keeps its dots.
"$(dirname "$SIMULATOR")/raster_maker" pwg "$WORK/gen/realtime.pwg" 576x600:8:k:1:realtime
out="$(app submit -d rv80 "$WORK/gen/realtime.pwg" 2>&1)" || fail "submit of the real-time picture to rv80: $out"
n=$((n + 1))
wait_for 120 has_printed "$n" || fail "the real-time picture never reached our printer"
as_sent="$(nth_print "$n")"
out="$(app submit -d gen80 "$WORK/gen/realtime.pwg" 2>&1)" || fail "submit of the real-time picture: $out"
if wait_for 120 gen_printed 2; then
  base="$(gen_prints | sed -n 2p)"
  [ -s "$base.realtime" ] && fail "the printer acted on real-time commands in a picture: $(head -3 "$base.realtime")"
  python3 "$CHECK" bands "$base.txt" 255 4000 600 || fail "the real-time picture in images the printer does not take"
  python3 "$CHECK" moveddots "$as_sent.pbm" "$base.pbm" || fail "the real-time picture lost or gained dots"
else
  fail "the real-time picture never reached the ESC/POS printer"
fi
# The printer acts on them where they stand: a raw job (the printer's own
# bytes, sent as they are) with DLE EOT 1 inside a 2 x 2 byte picture.
printf '\x1b\x40\x1d\x76\x30\x00\x02\x00\x02\x00\x10\x04\x01\x00' > "$WORK/gen/realtime.escpos"
ipptool -tv -f "$WORK/gen/realtime.escpos" "$IPP_URI" "$HERE/print-raw.test" > "$WORK/gen/raw.out" 2>&1 ||
  fail "raw job to the ESC/POS printer: $(tail -3 "$WORK/gen/raw.out")"
if wait_for 120 gen_printed 3; then
  grep -q "DLE EOT 1 in picture" "$(gen_prints | sed -n 3p).realtime" ||
    fail "the simulated ESC/POS printer did not act on DLE EOT 1 in picture data"
else
  fail "the raw job never reached the ESC/POS printer"
fi

echo "== another maker's ESC/POS printer: out of paper, cover open and a cutter jam hold the job"
job_message() {
  ipptool -tv -d job_id="$1" "$IPP_URI" "$HERE/get-job-message.test" 2>/dev/null |
    sed -n 's/^ *job-state-message ([^)]*) = //p'
}
job_says() { [ "$(job_message "$1")" = "$2" ]; }  # job_says ID TEXT: the job's whole message is TEXT
# DLE EOT condition | printer-state-reason | the held job's message. The
# simulated printer also reports itself offline with each: the fault alone
# is shown.
k=3
while IFS='|' read -r fault reason sentence; do
  echo "$fault" > "$WORK/gen/state"
  out="$(app submit -d gen80 "$WORK/logo.png" 2>&1)" || fail "submit during $fault: $out"
  held="${out##*-}"
  wait_for 60 reasons_include "$reason" || fail "printer-state-reasons never showed $reason: $(printer_reasons)"
  wait_for 60 job_says "$held" "Waiting for the printer: $sentence" ||
    fail "job $held does not say it waits for \"$sentence\" alone: $(job_message "$held")"
  reasons_include offline && fail "offline shown beside $reason: $(printer_reasons)"
  job_is "$held" processing || fail "job $held was $(job_state "$held") during $fault"
  gen_printed $((k + 1)) && fail "job $held printed during $fault"
  echo normal > "$WORK/gen/state"
  wait_for 60 job_is "$held" completed || fail "job $held ended $(job_state "$held") after $fault ended"
  k=$((k + 1))
  wait_for 60 gen_printed "$k" || fail "job $held never reached the ESC/POS printer"
  wait_for 30 reasons_exclude "$reason" || fail "$reason still shown after it ended"
done <<CASES
paper-out|media-empty|Out of paper.
cover-open|cover-open|The cover is open.
cutter-jam|media-jam|The paper is jammed at the cutter.
CASES

echo "== another maker's ESC/POS printer with a 512-dot head: pages 64 bytes wide"
app add -d gen72 -v "socket://127.0.0.1:$(cat "$WORK/gen/port")" -m escpos_72 > "$WORK/gen/add72.out" 2>&1 \
  || fail "add of the 512-dot ESC/POS printer failed: $(cat "$WORK/gen/add72.out")"
out="$(app submit -d gen72 "$WORK/logo.png" 2>&1)" || fail "submit to the 512-dot printer: $out"
k=$((k + 1))
if wait_for 120 gen_printed "$k"; then
  base="$(gen_prints | sed -n "${k}p")"
  python3 "$CHECK" bands "$base.txt" 255 4000 100 || fail "the picture in images the 512-dot printer does not take"
  widest="$(sed -n 's/^raster \([0-9]*\)x.*/\1/p' "$base.txt" | sort -n | tail -1)"
  [ "${widest:-0}" -eq 64 ] || fail "rows of ${widest:-no} bytes sent to a 64-byte (512-dot) head"
  python3 "$CHECK" upright "$base.pbm" "$WORK/logo.png" || fail "the picture is not upright across the 512 dots"
else
  fail "the picture never reached the 512-dot printer"
fi
IPP_URI="$SAVED_URI"

echo "== receipts in a row: each next page made while the printer prints, the same bytes"
# A printer at printer speed; three jobs of one picture queued while it is
# paused, then let go: the second and third pages are made while the one
# before prints, and every receipt's bytes are those of the first.
mkdir -p "$WORK/row/out"
"$SIMULATOR" --listen 0 --out "$WORK/row/out" --port-file "$WORK/row/port" --bytes-per-second 115200 \
  2> "$WORK/row/simulator.log" &
PIDS+=($!)
wait_for 30 test -s "$WORK/row/port" || fail "the paced simulator did not start"
app add -d row80 -v "socket://127.0.0.1:$(cat "$WORK/row/port")" -m vantrel_tp80 > "$WORK/row/add.out" 2>&1 \
  || fail "add of the paced printer failed: $(cat "$WORK/row/add.out")"
ROW_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/row80"
python3 - "$WORK/row/tall.png" <<'EOT'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
rows = b"".join(b"\0" + bytes((x * 7 + y * 3) % 256 for x in range(576)) for y in range(1200))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 576, 1200, 8, 0, 0, 0, 0))
open(sys.argv[1], "wb").write(png + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOT
ipptool -q -d op=Pause-Printer "$ROW_URI" "$HERE/pause-printer.test" || fail "the paced printer could not be paused"
row_ids=()
for k in 1 2 3; do
  out="$(app submit -d row80 "$WORK/row/tall.png" 2>&1)" || fail "submit $k to the paced printer: $out"
  row_ids+=("${out##*-}")
done
log_from=$(( $(wc -l < "$WORK/app.log") + 1 ))
ipptool -q -d op=Resume-Printer "$ROW_URI" "$HERE/pause-printer.test" || fail "the paced printer could not be resumed"
# The printed rasters of the paced printer's finished streams.
row_rasters() { cat "$WORK/row/out"/job-*.done > /dev/null 2>&1 && grep -h -c '^raster' "$WORK/row/out"/job-*.txt \
  | awk '{ s += $1 } END { print s + 0 }'; }
row_printed() { [ "$(row_rasters)" -ge 3 ]; }
SAVED_URI="$IPP_URI"
IPP_URI="$ROW_URI"
if wait_for 120 row_printed; then
  for id in "${row_ids[@]}"; do
    wait_for 30 job_is "$id" completed || fail "paced job $id ended $(job_state "$id")"
  done
  made="$(tail -n "+$log_from" "$WORK/app.log" \
    | grep -c -E '\[Job ('"${row_ids[1]}|${row_ids[2]}"')\] Page 1 was made while the printer printed the job before' \
    || true)"
  [ "$made" = 2 ] || fail "the pages of jobs ${row_ids[1]} and ${row_ids[2]} were not both made ahead ($made)"
  # The three receipts, cut apart where each begins (its readiness query
  # and ESC @), must be one receipt's bytes three times.
  python3 - "$WORK/row/out" <<'EOT' || fail "a receipt whose page was made ahead differs from the first"
import glob, os, re, sys
streams = sorted(glob.glob(os.path.join(sys.argv[1], "job-*.bin")), key=lambda p: int(re.findall(r"\d+", p)[-1]))
data = b"".join(open(p, "rb").read() for p in streams)
starts = [m.start() for m in re.finditer(re.escape(b"\x16\x04\x04\x1b@"), data)]
receipts = [data[a:b] for a, b in zip(starts, starts[1:] + [len(data)])]
print("paced printer: %d receipts of %s bytes" % (len(receipts), sorted({len(r) for r in receipts})))
sys.exit(0 if len(receipts) == 3 and len(set(receipts)) == 1 else 1)
EOT
else
  fail "the three paced receipts did not all print: $(row_rasters)"
fi
IPP_URI="$SAVED_URI"

echo "== shutdown"
app shutdown > /dev/null 2>&1 || fail "the shutdown sub-command failed"
# The server acts on shutdown when its loop wakes; a signal wakes it at once
# (a web request then could meet the system half taken down).
sleep 1
kill -TERM "$SERVER_PID" 2>/dev/null || true
if wait_for 60 bash -c "! kill -0 $SERVER_PID"; then
  status=0
  wait "$SERVER_PID" || status=$?
  [ "$status" -eq 0 ] || fail "the server ended with status $status: $(grep -A5 -m1 -E 'Sanitizer|ERROR' "$WORK/server.out")"
else
  fail "the server did not shut down"
fi
{ grep -E '^E ' "$WORK/app.log" || true; } | head -5 | sed 's/^/server error: /'

echo "$failures failed"
[ "$failures" -eq 0 ] || { echo "--- server log (last 30 lines)"; tail -30 "$WORK/app.log"; }
[ "$failures" -eq 0 ]
