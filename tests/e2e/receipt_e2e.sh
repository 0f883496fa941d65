#!/usr/bin/env bash
# End-to-end receipt features through a private CUPS scheduler with the
# shipped printer descriptions into the printer simulator: paper cuts, cash
# drawer pulses, receipts printed to their length, upright pictures, plain
# text in the columns of point-of-sale receipts, pages no wider than the
# head, faults between copies and pages that hold the job until the paper
# is back, and another maker's ESC/POS printer (80 mm and 512 dots): images
# within its limits, real-time sequences in pictures made safe, its faults
# held.
#   receipt_e2e.sh BUILD_DIR SIMULATOR SAMPLE_DIR
# The build is first installed (cmake --install) into a staging folder, and
# the scheduler runs the installed filter and printer descriptions.
# Exits 77 (skipped) where no scheduler can run: not root, or CUPS missing.
set -euo pipefail

BUILD="$1" SIMULATOR="$2" SAMPLES="$3"
RASTER_MAKER="$(dirname "$SIMULATOR")/raster_maker"
HERE="$(cd "$(dirname "$0")" && pwd)"
CHECK="$HERE/receipt_checks.py"

if [ "$(id -u)" -ne 0 ] || ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "SKIP: needs root and the CUPS scheduler"
  exit 77
fi

# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"
# shellcheck source=e2e_queue.sh
source "$HERE/e2e_queue.sh"

WORK="$(mktemp -d /tmp/rv-receipt-e2e.XXXXXX)"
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

check() { python3 "$CHECK" "$@" || fail "$1 check: ${*:2}"; }

# Streams received so far by each queue's simulator.
declare -A PRINTED=()

# print_job QUEUE FILE [lp options]: one job that must complete and reach
# the printer whole. Sets OUT to the stream's files without their suffix
# (OUT.txt, OUT.pbm, OUT.png, OUT.answers) and SUBMITTED to the time of lp.
print_job() {
  local queue="$1" file="$2"
  shift 2
  local n=$((${PRINTED[$queue]:-0} + 1)) id state
  PRINTED[$queue]=$n
  OUT="$WORK/$queue/out/job-$n"
  SUBMITTED="$(date +%s.%N)"
  id="$(submit "$queue" "$file" "$@")"
  state="$(wait_job "$queue" "$id" 120)"
  [ "$state" = completed ] || fail "job $id ($(basename "$file") $*) ended $state"
  wait_printed "$queue" "$n" || fail "job $id never reached the printer"
  if grep -q '^unfinished' "$OUT.txt" 2>/dev/null; then
    fail "job $id left the printer inside a command: $(grep '^unfinished' "$OUT.txt")"
  fi
  echo "job $id: $(basename "$file") $*"
}

# wait_reason QUEUE REASON SECONDS: waits until lpstat -l -p shows REASON.
wait_reason() {
  local i
  for i in $(seq 1 $(($3 * 5))); do
    lpstat -l -p "$1" 2>/dev/null | grep -q "$2" && return 0
    sleep 0.2
  done
  return 1
}

echo "== install"
STAGE="$WORK/stage"
DESTDIR="$STAGE" cmake --install "$BUILD" > "$WORK/install.log"
FILTER="$STAGE$(cmake -L -N "$BUILD" | sed -n 's/^RV_CUPS_FILTER_DIR:PATH=//p')/rastertovantrel"
MODELS="$STAGE$(cmake -L -N "$BUILD" | sed -n 's/^RV_CUPS_MODEL_DIR:PATH=//p')"
cupsd_start "$FILTER" "$MODELS"

start_printer rv80 vantrel/vtp80.ppd
start_printer rv58 vantrel/vtp58.ppd
# Answers "normal" until the first picture of a job has arrived, then what
# its state file says: a fault between copies or pages.
start_printer rvfault vantrel/vtp80.ppd --state-after-pictures 1
# Another maker's ESC/POS printer: DLE EOT status, garbage for raster images
# over 255 rows or of trap heights, real-time commands acted on in pictures.
start_printer rvgen vantrel/escpos80.ppd --dialect escpos
# The same printer with a head of 512 dots.
start_printer rvgen72 vantrel/escpos72.ppd --dialect escpos

RECEIPT="$SAMPLES/receipt.pdf"
LOGO="$SAMPLES/logo.png"
THREE="$WORK/three-pages.pdf"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$THREE" - <<'PS'
<< /PageSize [204 283] >> setpagedevice
/Helvetica findfont 24 scalefont setfont
1 1 3 { 20 200 moveto (Page ) show 3 string cvs show 20 60 moveto (Total 9.99) show showpage } for
PS

echo "== the sample receipt on the default page: full size, paper as long as its content"
print_job rv80 "$RECEIPT"
check trimmed "$OUT.pbm" "$RECEIPT" 120
check sequence "$OUT.txt" 'R P'
last_byte="$(cut -d' ' -f3 "$OUT.done")"
echo "timing: lp to the last byte at the printer $(python3 -c "print(f'{$last_byte - $SUBMITTED:.3f}')") s"
cp "$OUT.png" "$WORK/sample-receipt.png"

echo "== a landscape picture with default options: upright across the full width"
print_job rv80 "$LOGO"
check upright "$OUT.pbm" "$LOGO"

echo "== plain text: the columns of point-of-sale receipts, no option named"
# 48 columns on the 80 mm head (576 dots), 32 on the 58 mm one (384 dots):
# a dash in every column, a digit in every column, then a short line.
while read -r queue columns dots; do
  text="$WORK/text-$columns.txt"
  python3 -c "import sys; n = int(sys.argv[1]); print('-' * n); print(''.join(str(i % 10) for i in range(1, n + 1))); print('TOTAL 12.34')" \
    "$columns" > "$text"
  print_job "$queue" "$text"
  check textlines "$OUT.pbm" "$dots" 3
  cp "$OUT.png" "$WORK/text-$columns-columns.png"
done <<CASES
rv80 48 576
rv58 32 384
CASES

echo "== paper cuts where each PaperCutMode puts them"
# mode | document | lp options | commands (R picture, f feed, P/F partial/full cut)
while IFS='|' read -r mode doc options expected; do
  # shellcheck disable=SC2086
  print_job rv80 "$doc" -o PaperCutMode="$mode" $options
  check sequence "$OUT.txt" "$expected"
done <<CASES
0|$RECEIPT|-n 2|R R
1|$RECEIPT|-n 3|R R R P
2|$RECEIPT|-n 3|R R R F
3|$RECEIPT|-n 3|R P R P R P
4|$THREE||R F R F R F
3|$THREE|-o ColorModel=Mono|R P R P R P
3|$RECEIPT|-n 2 -o AfterFeed=0 -o Openingfeed=5|R f P R f P
CASES
cp "$OUT.png" "$WORK/cut-after-feed.png"

echo "== cash drawer: one pulse per job, at its start or its end"
print_job rv80 "$RECEIPT" -n 3 -o CashDrawer=1
check sequence "$OUT.txt" 'D1 R R R P'
check drawer "$OUT.txt"
print_job rv80 "$THREE" -o CashDrawer=4
check sequence "$OUT.txt" 'R R R (D2 P|P D2)'
check drawer "$OUT.txt"

echo "== no drawer pulse for a job canceled before it printed"
echo paper-out > "$WORK/rv80/state"
n=$((${PRINTED[rv80]} + 1))
PRINTED[rv80]=$n
id="$(submit rv80 "$RECEIPT" -o CashDrawer=1)"
wait_reason rv80 media-empty 30 || fail "lpstat -l -p rv80 shows no media-empty reason"
cancel "$id"
state="$(wait_job rv80 "$id" 60)"
[ "$state" = canceled ] || fail "job $id ended $state after cancel"
echo normal > "$WORK/rv80/state"
if wait_printed rv80 "$n"; then
  grep -q '^drawer' "$WORK/rv80/out/job-$n.txt" && fail "the canceled job $id opened the drawer"
  grep -q '^raster' "$WORK/rv80/out/job-$n.txt" && fail "the canceled job $id printed"
else
  fail "the canceled job $id never reached the printer"
fi

echo "== never wider than the head: a custom page wider than the 58 mm roll"
print_job rv58 "$RECEIPT" -o PageSize=Custom.300x300
widest="$(sed -n 's/^raster \([0-9]*\)x.*/\1/p' "$OUT.txt" | sort -n | tail -1)"
[ -n "$widest" ] || fail "nothing printed on the 58 mm printer"
[ "${widest:-0}" -le 48 ] || fail "rows of $widest bytes sent to a 48-byte (384-dot) head"

echo "== faults between copies and pages hold the job until the paper is back"
while IFS='|' read -r doc options; do
  n=$((${PRINTED[rvfault]:-0} + 1))
  PRINTED[rvfault]=$n
  echo paper-out > "$WORK/rvfault/state"
  # shellcheck disable=SC2086
  id="$(submit rvfault "$doc" $options)"
  echo "job $id: $(basename "$doc") $options, out of paper after the first picture"
  if wait_reason rvfault media-empty 30; then
    sleep 2
    state="$(job_state rvfault "$id")"
    [ "$state" = processing ] || fail "job $id was $state while the printer was out of paper"
    [ -f "$WORK/rvfault/out/job-$n.done" ] && fail "job $id ended its stream while the printer was out of paper"
  else
    fail "lpstat -l -p rvfault shows no media-empty reason during job $id"
  fi
  echo normal > "$WORK/rvfault/state"
  state="$(wait_job rvfault "$id" 120)"
  [ "$state" = completed ] || fail "job $id ended $state after the paper came back"
  if wait_printed rvfault "$n"; then
    out="$WORK/rvfault/out/job-$n"
    pictures="$(grep -c '^raster' "$out.txt" || true)"
    [ "$pictures" -eq 3 ] || fail "job $id printed $pictures pictures, not 3"
    check held "$out.answers"
  else
    fail "job $id never reached the printer"
  fi
  for i in $(seq 1 25); do lpstat -l -p rvfault | grep -q media-empty || break; sleep 0.2; done
  lpstat -l -p rvfault | grep -q media-empty && fail "media-empty still shown after job $id"
done <<CASES
$RECEIPT|-n 3
$THREE|
$THREE|-o ColorModel=Mono
CASES

# The generic models' limits: 255 rows and 4000 bytes an image.
GEN_ROWS=255 GEN_BYTES=4000

echo "== another maker's ESC/POS printer: a long receipt in images it takes"
print_job rvgen "$HERE/long_receipt.ps"
check bands "$OUT.txt" $GEN_ROWS $GEN_BYTES 2000
grep -q '^status query' "$OUT.txt" && fail "16 04 04 sent to another maker's printer"
grep -q '^dle eot 3' "$OUT.txt" || fail "no DLE EOT status query"
grep -q '^density' "$OUT.txt" && fail "a density command sent to another maker's printer"
cp "$OUT.png" "$WORK/escpos-long-receipt.png"

echo "== another maker's ESC/POS printer: a 1 m receipt, in 1-bit and in gray pages"
for bits in 1 8; do
  "$RASTER_MAKER" raster "$WORK/metre-$bits.ras" "576x7992:$bits:k"
  print_job rvgen "$WORK/metre-$bits.ras"
  check bands "$OUT.txt" $GEN_ROWS $GEN_BYTES 7992
done

echo "== a 512-dot head: pages no wider than 64 bytes, in images it takes"
print_job rvgen72 "$LOGO"
check bands "$OUT.txt" $GEN_ROWS $GEN_BYTES 100
widest="$(sed -n 's/^raster \([0-9]*\)x.*/\1/p' "$OUT.txt" | sort -n | tail -1)"
[ "${widest:-0}" -eq 64 ] || fail "rows of ${widest:-no} bytes sent to a 64-byte (512-dot) head"
check upright "$OUT.pbm" "$LOGO"

echo "== another maker's ESC/POS printer: real-time sequences in picture data"
# The same picture, 1-bit and gray, on our printer (sent as it is) and on
# the generic one: it acts on none, and every row keeps its dots.
for bits in 1 8; do
  RT="$WORK/realtime-$bits.ras"
  "$RASTER_MAKER" raster "$RT" "576x600:$bits:k:1:realtime"
  print_job rv80 "$RT"
  AS_SENT="$OUT"
  print_job rvgen "$RT"
  [ -s "$OUT.realtime" ] && fail "the printer acted on real-time commands in a picture: $(head -3 "$OUT.realtime")"
  check bands "$OUT.txt" $GEN_ROWS $GEN_BYTES 600
  check moveddots "$AS_SENT.pbm" "$OUT.pbm"
  # Our printer's stream, read as the generic printer reads it: it would
  # have acted on them.
  "$SIMULATOR" --render "$AS_SENT.bin" --out "$WORK/as-sent-$bits" --dialect escpos 2> /dev/null
  grep -q "DLE EOT 1 in picture" "$WORK/as-sent-$bits/job-1.realtime" ||
    fail "the generic printer would not have acted on the $bits-bit picture as sent: the test shows nothing"
done

echo "== another maker's ESC/POS printer: out of paper, cover open and a cutter jam hold the job"
# DLE EOT condition | printer-state-reason | the queue's message. The
# simulated printer also reports itself offline with each: the fault alone
# is shown.
while IFS='|' read -r fault reason message; do
  n=$((${PRINTED[rvgen]:-0} + 1))
  PRINTED[rvgen]=$n
  echo "$fault" > "$WORK/rvgen/state"
  id="$(submit rvgen "$RECEIPT")"
  if wait_reason rvgen "$reason" 30 && wait_reason rvgen "$message" 30; then
    lpstat -l -p rvgen | grep -q offline && fail "offline shown beside $reason: $(lpstat -l -p rvgen | tr '\n' ' ')"
    state="$(job_state rvgen "$id")"
    [ "$state" = processing ] || fail "job $id was $state while the printer reported $fault"
    grep -q '^raster' "$WORK/rvgen/out/job-$n.txt" 2>/dev/null && fail "job $id printed during $fault"
  else
    fail "lpstat -l -p rvgen shows no $reason reason or \"$message\": $(lpstat -l -p rvgen | tr '\n' ' ')"
  fi
  echo normal > "$WORK/rvgen/state"
  state="$(wait_job rvgen "$id" 120)"
  [ "$state" = completed ] || fail "job $id ended $state after $fault ended"
  wait_printed rvgen "$n" || fail "job $id never reached the printer"
done <<CASES
paper-out|media-empty|Status Process Error -- Out of paper\.$
cover-open|cover-open|Status Process Error -- Open the printer cover\.$
cutter-jam|media-jam|Status Process Error -- The paper is jammed at the cutter\.$
CASES

echo "$failures failed"
[ "$failures" -eq 0 ]
