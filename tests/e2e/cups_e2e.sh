#!/usr/bin/env bash
# End-to-end printing through a private CUPS scheduler into the printer
# simulator, which listens on 127.0.0.1 as a network receipt printer.
#   cups_e2e.sh BUILD_DIR SIMULATOR SAMPLE_DIR
# The build is first installed (cmake --install) into a staging folder, and
# the scheduler runs the installed filter and printer descriptions.
# Exits 77 (skipped) where no scheduler can run: not root, or CUPS missing.
set -euo pipefail

BUILD="$1" SIMULATOR="$2" SAMPLES="$3"
HERE="$(cd "$(dirname "$0")" && pwd)"
CHECK="$HERE/receipt_checks.py"

if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "SKIP: needs root and the CUPS scheduler"
  exit 77
fi

# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"

WORK="$(mktemp -d /tmp/rv-e2e.XXXXXX)"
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

# The scheduler's log lines of job ID (for failure reports).
job_log() {
  grep -E "\[Job $1\]" "$CUPSD_BASE/log/error_log" | grep -vE 'DEBUG: (Status|header|PPD|Error and Warn)' | tail -40 || true
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds;
# false when SECONDS pass first.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# start_printer NAME MODEL [simulator options]: a simulator and a queue for it.
# URI_QUERY replaces the device URI's query (default snmp=false&contimeout=3).
start_printer() {
  local name="$1" ppd="$2"
  shift 2
  local dir="$WORK/$name"
  mkdir -p "$dir/out"
  echo normal > "$dir/state"
  "$SIMULATOR" --listen 0 --out "$dir/out" --state-file "$dir/state" --port-file "$dir/port" "$@" \
    2> "$dir/simulator.log" &
  SIM_PIDS+=($!)
  if ! wait_for 60 test -s "$dir/port"; then
    echo "FAIL: the printer simulator for $name wrote no port file; its log:" >&2
    cat "$dir/simulator.log" >&2
    exit 1
  fi
  if ! lpadmin -p "$name" -E -v "socket://127.0.0.1:$(cat "$dir/port")/?${URI_QUERY:-snmp=false&contimeout=3}" -m "$ppd" \
    2> "$dir/lpadmin.err"; then
    echo "FAIL: lpadmin could not add $name with model $ppd:" >&2
    cat "$dir/lpadmin.err" >&2
    exit 1
  fi
}

# submit QUEUE FILE [lp options...]: prints the job id.
submit() {
  local queue="$1" file="$2"
  shift 2
  lp -d "$queue" "$@" "$file" | sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p'
}

# job_attr QUEUE ID: "job-state,job-media-sheets-completed" (ipptool's errors
# go to WORK/ipptool.err, shown when a wait fails).
job_attr() {
  ipptool -c -d job_id="$2" "ipp://127.0.0.1:$CUPSD_PORT/printers/$1" "$HERE/get-job.test" \
    2> "$WORK/ipptool.err" | sed -n 2p
}

job_state() { job_attr "$1" "$2" | cut -d, -f1; }

# wait_job QUEUE ID SECONDS: waits for a final state, prints it. When none
# comes in time, prints the last state seen and reports ipptool's errors and
# the job's log on standard error.
wait_job() {
  local state="" deadline=$((SECONDS + $3))
  while :; do
    state="$(job_state "$1" "$2")"
    case "$state" in completed|canceled|aborted|processing-stopped) break ;; esac
    if [ "$SECONDS" -ge "$deadline" ]; then
      {
        echo "job $2 on $1 reached no final state in $3 s (last: '${state}'); ipptool said:"
        cat "$WORK/ipptool.err"
        echo "the job's log:"
        job_log "$2"
      } >&2
      break
    fi
    sleep 0.2
  done
  echo "$state"
}

# wait_printed QUEUE N: waits (up to 120 s) for the simulator's N-th received stream.
wait_printed() {
  wait_for 120 test -f "$WORK/$1/out/job-$2.done"
}

# print_and_check QUEUE N FILE OPTIONS...: one job that must complete and
# reach the printer as its N-th stream.
print_and_check() {
  local queue="$1" n="$2" file="$3"
  shift 3
  local id state sheets before="$failures"
  id="$(submit "$queue" "$file" "$@")"
  state="$(wait_job "$queue" "$id" 300)"
  [ "$state" = completed ] || fail "job $id ($(basename "$file") $*) ended $state: $(job_log "$id")"
  wait_printed "$queue" "$n" || fail "job $id never reached the printer"
  sheets="$(job_attr "$queue" "$id" | cut -d, -f2)"
  [ "${sheets:-0}" -ge 1 ] || fail "job $id counted ${sheets:-no} pages"
  if grep -q '^unfinished' "$WORK/$queue/out/job-$n.txt"; then
    fail "job $id left the printer inside a command: $(grep '^unfinished' "$WORK/$queue/out/job-$n.txt")"
  fi
  [ "$failures" -eq "$before" ] && echo "ok: job $id $(basename "$file") $* -> $(grep -c '^raster' "$WORK/$queue/out/job-$n.txt") raster image(s)"
  return 0
}

echo "== install"
STAGE="$WORK/stage"
DESTDIR="$STAGE" cmake --install "$BUILD" > "$WORK/install.log"
FILTER="$STAGE$(cmake -L -N "$BUILD" | sed -n 's/^RV_CUPS_FILTER_DIR:PATH=//p')/rastertovantrel"
MODELS="$STAGE$(cmake -L -N "$BUILD" | sed -n 's/^RV_CUPS_MODEL_DIR:PATH=//p')"
PPD_DIR="$MODELS/vantrel"
[ "$(stat -c %a "$FILTER")" = 755 ] || fail "installed filter has mode $(stat -c %a "$FILTER"), not 755"
for ppd in "$PPD_DIR"/*.ppd; do
  cupstestppd -q -R "$STAGE" "$ppd" || fail "cupstestppd refuses the installed $(basename "$ppd")"
done
cupsd_start "$FILTER" "$MODELS"
# The private models are listed as vantrel/...; a system-wide install of the
# package adds lsb/usr/vantrel/... beside them.
lpinfo -m > "$WORK/models.txt" 2> "$WORK/lpinfo.err" || fail "lpinfo -m failed: $(cat "$WORK/lpinfo.err")"
grep -i vantrel "$WORK/models.txt" || true
private_models="$(grep -c '^vantrel/vtp' "$WORK/models.txt" || true)"
[ "$private_models" -eq 2 ] || fail "lpinfo -m lists $private_models of the 2 private models: $(cat "$WORK/models.txt")"

start_printer rv80 vantrel/vtp80.ppd
start_printer rvslow vantrel/vtp80.ppd --read-delay-ms 200

RECEIPT="$SAMPLES/receipt.pdf"
# The whole page, blank rows included: the layout checks compare it with the
# document (the shipped default leaves blank rows out).
MEDIA=(-o media=72.07x120.02mm.Fullbleed -o TrimBlank=0)

echo "== receipt, 8-bit gray path, Floyd-Steinberg"
print_and_check rv80 1 "$RECEIPT" "${MEDIA[@]}" -o ColorModel=Gray -o Imagealgorithm=7
python3 "$CHECK" layout "$WORK/rv80/out/job-1.pbm" "$RECEIPT" 120 || fail "receipt layout (gray path)"

echo "== receipt, 1-bit path"
print_and_check rv80 2 "$RECEIPT" "${MEDIA[@]}" -o ColorModel=Mono
python3 "$CHECK" layout "$WORK/rv80/out/job-2.pbm" "$RECEIPT" 0 || fail "receipt layout (1-bit path)"

echo "== logo PNG, 8-bit RGB path, ordered dither"
print_and_check rv80 3 "$SAMPLES/logo.png" "${MEDIA[@]}" -o ppi=203 -o ColorModel=RGB -o Imagealgorithm=2
python3 "$CHECK" inked "$WORK/rv80/out/job-3.pbm" 2000 || fail "logo printed too little"

echo "== text file, 8-bit gray path, Otsu"
seq 1 20 | sed 's/^/Receipt line /' > "$WORK/lines.txt"
print_and_check rv80 4 "$WORK/lines.txt" "${MEDIA[@]}" -o ColorModel=Gray -o Imagealgorithm=0
python3 "$CHECK" inked "$WORK/rv80/out/job-4.pbm" 1000 || fail "text printed too little"

echo "== out of paper: the job waits, the reason shows, the job completes after"
echo paper-out > "$WORK/rv80/state"
id="$(submit rv80 "$RECEIPT" "${MEDIA[@]}" -o ColorModel=Mono)"
shows_media_empty() { lpstat -l -p rv80 2>&1 | grep -q 'media-empty'; }
wait_for 120 shows_media_empty || fail "lpstat -l -p never showed media-empty: $(lpstat -l -p rv80 2>&1; job_log "$id")"
state="$(job_state rv80 "$id")"
[ "$state" = processing ] || fail "job $id was $state while the printer was out of paper"
echo normal > "$WORK/rv80/state"
state="$(wait_job rv80 "$id" 300)"
[ "$state" = completed ] || fail "job $id ended $state after the paper came back"
wait_printed rv80 5 || fail "job $id never reached the printer"
grep -q '^raster' "$WORK/rv80/out/job-5.txt" || fail "job $id printed no picture"
shows_no_media_empty() { ! shows_media_empty; }
wait_for 60 shows_no_media_empty || fail "media-empty still shown after the job: $(lpstat -l -p rv80 2>&1)"

echo "== cancel in the middle of a long job"
seq 1 1500 | sed 's/^/A long receipt line number /' > "$WORK/long.txt"
id="$(submit rvslow "$WORK/long.txt" "${MEDIA[@]}" -o ColorModel=Mono)"
# Cancel once the filter has announced its first page: the job is then under way.
filter_started() { grep -qE "\[Job $id\] PAGE: 1 " "$CUPSD_BASE/log/error_log"; }
wait_for 300 filter_started || fail "job $id never reached the filter: $(job_log "$id")"
cancel "$id"
state="$(wait_job rvslow "$id" 120)"
[ "$state" = canceled ] || fail "job $id ended $state after cancel"
if wait_printed rvslow 1; then
  txt="$WORK/rvslow/out/job-1.txt"
  grep -q '^unfinished' "$txt" && fail "the canceled job left the printer inside: $(grep '^unfinished' "$txt")"
  tail -3 "$txt" | tr '\n' ',' | grep -q '^zeros 600,init,init,$' \
    || fail "the canceled job does not end with the reset sequence: $(tail -3 "$txt" | tr '\n' ',')"
  echo "ok: canceled job $id ended with: $(tail -3 "$txt" | tr '\n' ' ')"
else
  fail "the canceled job never reached the printer"
fi

echo "== the chain without a scheduler: cupsfilter"
cupsfilter -e -c "$CUPSD_BASE/etc/cups-files.conf" -p "$PPD_DIR/vtp80.ppd" -m printer/rastertovantrel \
  -o media=72.07x120.02mm.Fullbleed -o TrimBlank=0 -o ColorModel=Gray "$RECEIPT" > "$WORK/cupsfilter.bin" 2> "$WORK/cupsfilter.log" \
  || fail "cupsfilter failed: $(tail -5 "$WORK/cupsfilter.log")"
"$SIMULATOR" --render "$WORK/cupsfilter.bin" --out "$WORK/cupsfilter" 2> "$WORK/render.log" \
  || fail "the simulator could not render the cupsfilter output: $(cat "$WORK/render.log")"
python3 "$CHECK" layout "$WORK/cupsfilter/job-1.pbm" "$RECEIPT" 120 || fail "receipt layout (cupsfilter)"

echo "== the installed layout as the system's scheduler sees it"
# A scheduler whose /usr/share/ppd is the staged one (in a mount namespace of
# its own) lists the models as the system's scheduler lists the installed
# package's, and the README's lpadmin command must work with that name.
if unshare --mount --propagation private true 2> "$WORK/unshare.err"; then
  cupsd_stop
  cupsd_start "$FILTER" "" "$MODELS"
  lpinfo -m > "$WORK/system-models.txt" 2> "$WORK/lpinfo.err" || fail "lpinfo -m failed: $(cat "$WORK/lpinfo.err")"
  grep vantrel "$WORK/system-models.txt" || true
  for model in vtp80 vtp58; do
    grep -q "^lsb/usr/vantrel/$model.ppd " "$WORK/system-models.txt" \
      || fail "the system layout does not list lsb/usr/vantrel/$model.ppd: $(grep -i vantrel "$WORK/system-models.txt")"
  done
  URI_QUERY="snmp=false" start_printer receipt lsb/usr/vantrel/vtp80.ppd
  print_and_check receipt 1 "$RECEIPT" "${MEDIA[@]}"
else
  echo "skipped: no mount namespace can be made here ($(cat "$WORK/unshare.err"))"
fi

echo "$failures failed"
[ "$failures" -eq 0 ]
