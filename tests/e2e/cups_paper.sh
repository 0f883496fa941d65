#!/usr/bin/env bash
# The paper count of a CUPS queue through a private scheduler: the filter,
# run as user lp, keeps the queue's count in the scheduler's cache folder
# across jobs; the queue's marker attributes (what desktop settings show
# as supply levels) follow it; paper-roll=new starts it again.
#   cups_paper.sh BUILD_DIR SIMULATOR SAMPLE_DIR
# Exits 77 (skipped) where no scheduler can run: not root, or CUPS missing.
set -euo pipefail

BUILD="$1" SIMULATOR="$2" SAMPLES="$3"
HERE="$(cd "$(dirname "$0")" && pwd)"

if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "SKIP: needs root and the CUPS scheduler"
  exit 77
fi

# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"
# shellcheck source=e2e_queue.sh
source "$HERE/e2e_queue.sh"

WORK="$(mktemp -d /tmp/rv-cups-paper.XXXXXX)"
chmod 755 "$WORK"
failures=0
cleanup() {
  stop_printers
  cupsd_stop
  if [ "$failures" -eq 0 ] && [ -z "${RV_KEEP_E2E:-}" ]; then rm -rf "$WORK"; else echo "kept: $WORK"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

declare -A PRINTED=()
print_job() {  # print_job QUEUE FILE [lp options]
  local queue="$1" file="$2"
  shift 2
  local n=$((${PRINTED[$queue]:-0} + 1)) id state
  PRINTED[$queue]=$n
  id="$(submit "$queue" "$file" "$@")"
  state="$(wait_job "$queue" "$id" 120)"
  [ "$state" = completed ] || fail "job $id ($*) ended $state"
  wait_printed "$queue" "$n" || fail "job $id never reached the printer"
}
# Rows of paper the simulator's streams of QUEUE moved, from stream FIRST on.
rows_since() {
  python3 - "$WORK/$1/out" "$2" <<'PY'
import glob, re, sys
paths = sorted(glob.glob(sys.argv[1] + "/job-*.txt"), key=lambda p: int(re.search(r"job-(\d+)", p).group(1)))
rows = []
for path in paths:
    n = 0
    for line in open(path):
        m = re.match(r"raster \d+x(\d+)", line) or re.match(r"feed (\d+)$", line) or \
            re.match(r"cut \w+ feed (\d+)$", line)
        if m:
            n += int(m.group(1))
    rows.append(n)
print(sum(r * 25400 // 203 for r in rows[int(sys.argv[2]) - 1:]))
PY
}
markers() {
  ipptool -tv "ipp://127.0.0.1:$CUPSD_PORT/printers/$1" /usr/share/cups/ipptool/get-printer-attributes.test \
    2>/dev/null | grep -E '^ *(marker-[a-z-]*|printer-state-reasons) ' || true
}
paper_file() { echo "$CUPSD_BASE/cache/rastertovantrel-$1.paper"; }
used_um() { sed -n 's/^used-um=//p' "$(paper_file "$1")" 2>/dev/null; }

STAGE="$WORK/stage"
DESTDIR="$STAGE" cmake --install "$BUILD" > "$WORK/install.log"
FILTER="$STAGE$(cmake -L -N "$BUILD" | sed -n 's/^RV_CUPS_FILTER_DIR:PATH=//p')/rastertovantrel"
MODELS="$STAGE$(cmake -L -N "$BUILD" | sed -n 's/^RV_CUPS_MODEL_DIR:PATH=//p')"
cupsd_start "$FILTER" "$MODELS"
start_printer counter vantrel/vtp80.ppd

echo "== lpoptions -l: which number is a partial or a full cut, which drawer"
# (Through the scheduler's port: over its domain socket lpoptions finds no
# printer-uri for the queue's description.)
lpoptions -h "127.0.0.1:$CUPSD_PORT" -p counter -l > "$WORK/lpoptions.txt" 2>&1 \
  || fail "lpoptions -l: $(cat "$WORK/lpoptions.txt")"
grep -E '^(PaperCutMode|CashDrawer)/' "$WORK/lpoptions.txt" || true
grep -qx 'PaperCutMode/Paper cut (0 none; at job end 1 partial, 2 full; each page 3 partial, 4 full): 0 \*1 2 3 4' \
  "$WORK/lpoptions.txt" || fail "lpoptions -l does not say which cut is which"
grep -qx 'CashDrawer/Cash drawer (0 shut; drawer 1 - 1 before 2 after; drawer 2 - 3 before 4 after): \*0 1 2 3 4' \
  "$WORK/lpoptions.txt" || fail "lpoptions -l does not say which drawer is which"

echo "== three receipts: the count kept across jobs"
for i in 1 2 3; do print_job counter "$SAMPLES/logo.png"; done
expected="$(rows_since counter 1)"
[ "$(used_um counter)" = "$expected" ] || fail "count $(used_um counter) um, the streams moved $expected um"
markers counter | tee "$WORK/markers.txt"
level=$(( (80000000 - expected) * 100 / 80000000 ))
grep -q "marker-levels (integer) = $level\$" "$WORK/markers.txt" || fail "marker-levels is not $level"
grep -q 'marker-names (nameWithoutLanguage) = Paper$' "$WORK/markers.txt" || fail "no marker-names"
grep -q 'marker-low-levels (integer) = 10$' "$WORK/markers.txt" || fail "no marker-low-levels"

echo "== a 1 m roll as the queue's default: low"
lpadmin -p counter -o paper-roll-length-default=1 > "$WORK/lpadmin.out" 2>&1 || fail "lpadmin: $(cat "$WORK/lpadmin.out")"
print_job counter "$SAMPLES/logo.png"
used="$(used_um counter)"
grep -q 'marker-levels (integer) = '"$(( (1000000 - used) * 100 / 1000000 ))"'$' <(markers counter) \
  || fail "a 1 m roll with $used um used: $(markers counter | grep marker-levels)"
# Nearly used up (as the filter's user lp keeps it), then one more receipt.
sed -i 's/^used-um=.*/used-um=950000/' "$(paper_file counter)"
print_job counter "$SAMPLES/logo.png"
markers counter > "$WORK/markers-low.txt"
grep -q 'printer-state-reasons (keyword) = media-low-warning' "$WORK/markers-low.txt" \
  || fail "a 1 m roll with $(used_um counter) um used is not low: $(cat "$WORK/markers-low.txt")"
grep -qx 'roll-length-mm=1000' "$(paper_file counter)" || fail "the roll length was not kept"

echo "== paper-roll=new"
print_job counter "$SAMPLES/logo.png" -o paper-roll=new
expected="$(rows_since counter "${PRINTED[counter]}")"
[ "$(used_um counter)" = "$expected" ] || fail "after a new roll the count is $(used_um counter) um, not $expected"
markers counter > "$WORK/markers-new.txt"
grep -q 'printer-state-reasons (keyword) = media-low-warning' "$WORK/markers-new.txt" \
  && fail "a new roll is still low"
cat "$WORK/markers-new.txt"

[ "$failures" -eq 0 ] && echo "PASS: the queue's paper count" || { echo "$failures failure(s)"; exit 1; }
