#!/usr/bin/env bash
# Many clients at once on one printer of the printer application: rounds of
# ipptool Print-Job and `submit` clients started together, against the
# printer simulator. Every job must print exactly once, whole (each picture
# one job's, no command left unfinished or unknown, so no two jobs' bytes
# mixed) and in the order the jobs were created; the server must
# live through it. Each job's picture has a height of its own, which tells
# which job a printed receipt came from. Prints the server's peak RSS.
#   printer_app_burst.sh APP SIMULATOR [ROUNDS] [CLIENTS]
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$2"
ROUNDS="${3:-7}" CLIENTS="${4:-20}"
TOTAL=$((ROUNDS * CLIENTS))

echo "== $TOTAL pictures, one height each"
python3 - "$WORK/doc" "$TOTAL" <<'EOF'
import os, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
for k in range(count):
    width, height = 576, 40 + 8 * k
    rows = b"".join(b"\0" + bytes(0 if (x // 48 + y // 16) % 2 else 255 for x in range(width)) for y in range(height))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    open(os.path.join(folder, "%d.png" % k), "wb").write(png)
EOF

start_simulator
LOG_LEVEL=info start_server
add_printer rv80

# One client: ipptool for even k, submit for odd k; writes "JOBID HEIGHT".
client() {
  local k="$1" height=$((40 + 8 * $1)) id=""
  if [ $((k % 2)) -eq 0 ]; then
    ipptool -tv -f "$WORK/doc/$k.png" -d filetype=image/png "$IPP_URI" /usr/share/cups/ipptool/print-job.test \
      > "$WORK/client-$k.out" 2>&1 || true
    id="$(sed -n 's/^ *job-id (integer) = \([0-9]*\)$/\1/p' "$WORK/client-$k.out" | head -1)"
  else
    "$APP" submit -d rv80 "$WORK/doc/$k.png" > "$WORK/client-$k.out" 2>&1 || true
    id="$(sed -n 's/^rv80-\([0-9]*\)$/\1/p' "$WORK/client-$k.out")"
  fi
  echo "${id:-none} $height" > "$WORK/client-$k.id"
}

echo "== $ROUNDS rounds of $CLIENTS clients at once"
for round in $(seq 0 $((ROUNDS - 1))); do
  server_alive || die_with_logs "the server died before round $round"
  pids=()
  for c in $(seq 0 $((CLIENTS - 1))); do
    client $((round * CLIENTS + c)) &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
done

declare -A job_of_height
ids=()
for k in $(seq 0 $((TOTAL - 1))); do
  read -r id height < "$WORK/client-$k.id"
  if [ "$id" = none ]; then
    fail "client $k got no job: $(tail -3 "$WORK/client-$k.out" | tr '\n' ' ')"
    continue
  fi
  job_of_height[$height]="$id"
  ids+=("$id")
done
echo "accepted: ${#ids[@]} of $TOTAL"

active_jobs > /dev/null
wait_for 600 no_active_jobs || fail "jobs still queued after 600 s: $(active_jobs | head -5 | tr '\n' ' ')"
# The printer connection closes (and the simulator finishes its files) once
# the queue is empty.
all_printed() { has_printed_pictures "${#ids[@]}"; }
wait_for 120 all_printed || fail "$(printed_pictures_total) pictures printed for ${#ids[@]} jobs"
server_alive || die_with_logs "the server died during the burst"
echo "peak RSS of the server: $(sed -n 's/^VmHWM: *//p' "/proc/$SERVER_PID/status")"
# The server ran itself again, as it started, with huge pages for the page
# buffers it maps (glibc reads its tunables only at a program's start).
if [ -z "${GLIBC_TUNABLES:-}" ] && ! tr '\0' '\n' < "/proc/$SERVER_PID/environ" | grep -qx 'GLIBC_TUNABLES=glibc.malloc.hugetlb=1'; then
  fail "the server runs without GLIBC_TUNABLES=glibc.malloc.hugetlb=1"
fi

echo "== every job printed once, whole, in order"
# The application feeds the paper past the tear bar after a picture, as
# rows of the same raster: the smallest picture (40 rows) tells how many.
smallest="$(cat $(printed_streams | sed 's/$/.txt/') /dev/null | sed -n 's/^raster 72x\([0-9]*\)$/\1/p' | sort -n | head -1)"
feed=$(( ${smallest:-40} - 40 ))
echo "rows fed after each picture: $feed"
declare -A printed
order=()
# A printer connection stays open while jobs are queued, so one stream may
# hold several jobs, one after the other; each picture must be a job's.
for base in $(printed_streams); do
  grep -q '^unfinished' "$base.txt" && fail "$(basename "$base") ends inside a command"
  for rows in $(sed -n 's/^raster 72x\([0-9]*\)$/\1/p' "$base.txt"); do
    id="${job_of_height[$((rows - feed))]:-}"
    if [ -z "$id" ]; then
      fail "$(basename "$base") printed a picture of $rows rows, no job's (jobs mixed)"
      continue
    fi
    printed[$id]=$(( ${printed[$id]:-0} + 1 ))
    order+=("$id")
  done
  others="$(grep -v -E '^(raster 72x[0-9]+|status query|init|density [0-9]+|align [0-9]+|feed .*|cut .*)$' "$base.txt" \
    | sort | uniq -c | head -3 | tr '\n' ' ' || true)"
  [ -z "$others" ] || fail "$(basename "$base") holds unexpected commands: $others"
done
for id in "${ids[@]}"; do
  case "${printed[$id]:-0}" in
    1) ;;
    0) fail "job $id never printed" ;;
    *) fail "job $id printed ${printed[$id]} times" ;;
  esac
done
started="$(grep -o 'Job [0-9]*\] Starting print job' "$WORK/app.log" | sort | uniq -d | head -5 | tr '\n' ' ')"
[ -z "$started" ] || fail "started twice: $started"
prev=0 out_of_order=0
for id in "${order[@]}"; do
  [ "$id" -gt "$prev" ] || out_of_order=$((out_of_order + 1))
  prev="$id"
done
[ "$out_of_order" -eq 0 ] || fail "$out_of_order jobs printed after a newer one: ${order[*]}"
echo "printed ${#order[@]} receipts"

echo "== shutdown"
stop_server
[ "$SERVER_STATUS" = 0 ] || fail "the server ended with status $SERVER_STATUS: $(tail -5 "$WORK/server.out")"

echo "$failures failed"
[ "$failures" -eq 0 ]
