#!/usr/bin/env bash
# The printer application at scale: one private server, N printers that take
# bytes no faster than a thermal printer prints (the simulator at
# --bytes-per-second, 200 mm/s on 80 mm: 115200 bytes a second), ten
# receipts per printer (gray PNG pictures 576 dots wide) sent by as many
# ipptool clients at once. The printers are paused while the clients
# send (so that the clients' own speed is not measured; HOLD=0 leaves them
# running), then resumed by one client, already connected, one printer after
# another. For each run it prints one row: the
# seconds the clients took to hand in every job, the wall time from the
# first resume request (HOLD=0: from the first client) to the last byte any printer
# took, against the ideal (the most bytes one printer took, at its rate),
# the longest wait of a printer for its first byte (the first receipt
# made while the printer waits), the most time one printer stood idle
# between its first and last byte (having printed all it was sent: the gaps
# between receipts), the server's
# CPU seconds per receipt, its peak memory (VmHWM),
# its memory before the burst and 5 s after it (VmRSS), and whether every
# receipt printed once, whole and in the order its job was created.
#
#   app_scale_bench.sh APP SIMULATOR [PRINTERS...]
#     PRINTERS: printer counts to run (default 1 4 8 16).
#   Environment: LENGTHS (receipt lengths in mm, default "200 1000"),
#     RECEIPTS (per printer, default 10), RATE (bytes a second, default
#     115200), SERVER_OPTS (more -o options for the server, e.g.
#     "-o memory-limit=128M").
# Needs root (like the end-to-end tests); exits 77 otherwise. Not a test:
# run it by hand on a quiet machine and read the table.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../tests/e2e/app_server_lib.sh
source "$HERE/../tests/e2e/app_server_lib.sh"
app_lib_init "$1" "$2"
shift 2
# A folder of the benchmark's own name (the end-to-end tests' folders may be
# cleaned up by other runs while this one works).
rm -rf "$WORK"
WORK="$(mktemp -d /tmp/rv-scale-bench.XXXXXX)"
chmod 755 "$WORK"
COUNTS=("$@")
[ "${#COUNTS[@]}" -gt 0 ] || COUNTS=(1 4 8 16)
LENGTHS="${LENGTHS:-200 1000}" RECEIPTS="${RECEIPTS:-10}" RATE="${RATE:-115200}" HOLD="${HOLD:-1}"
# op_test OPERATION COUNT: one test file that asks the operation of printers
# p1..pCOUNT in turn, so that one client does it for all of them at once
# (sixteen ipptool processes starting at once on a small machine would be
# measured as the server's time).
op_test() {
  local p
  for p in $(seq 1 "$2"); do
    cat <<EOT
{
  OPERATION $1
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri ipp://127.0.0.1:$APP_PORT/ipp/print/p$p
  ATTR name requesting-user-name root
  STATUS successful-ok
}
EOT
  done
}
# A receipt's job is named for it ("receipt-K"), so that the printer's job
# list tells which job each receipt was, whether or not its client heard
# the answer.
cat > "$WORK/print-receipt.test" <<'EOT'
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name root
  ATTR name job-name $name
  ATTR mimeMediaType document-format image/png
  FILE $filename
  STATUS successful-ok
}
EOT
cat > "$WORK/all-jobs.test" <<'EOT'
{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs all
  ATTR keyword requested-attributes job-id,job-name
  STATUS successful-ok
}
EOT
# printers_do OPERATION COUNT: the operation on printers p1..pCOUNT, by one
# client.
printers_do() {
  op_test "$1" "$2" > "$WORK/$1.test"
  ipptool -q "ipp://127.0.0.1:$APP_PORT/ipp/system" "$WORK/$1.test" || fail "$1 failed"
}
# resume_printers COUNT: Resume-Printer for p1..pCOUNT over one connection;
# prints the time the first request went out.
resume_printers() {
  python3 - "$APP_PORT" "$1" <<'EOF'
import http.client, struct, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
def attribute(tag, name, value):
    return struct.pack(">BH", tag, len(name)) + name + struct.pack(">H", len(value)) + value
def request(number, printer):
    uri = ("ipp://127.0.0.1:%d/ipp/print/p%d" % (port, printer)).encode()
    return (struct.pack(">BBHI", 2, 0, 0x0011, number) + b"\x01" +
            attribute(0x47, b"attributes-charset", b"utf-8") +
            attribute(0x48, b"attributes-natural-language", b"en") +
            attribute(0x45, b"printer-uri", uri) +
            attribute(0x42, b"requesting-user-name", b"root") + b"\x03")
connection = http.client.HTTPConnection("127.0.0.1", port)
connection.connect()
started = time.time()
for p in range(1, count + 1):
    connection.request("POST", "/ipp/print/p%d" % p, request(p, p), {"Content-Type": "application/ipp"})
    answer = connection.getresponse().read()
    if len(answer) < 8 or struct.unpack(">H", answer[2:4])[0] != 0:
        sys.exit("Resume-Printer p%d failed" % p)
print("%.6f" % started)
EOF
}
read -r -a EXTRA <<< "${SERVER_OPTS:-}"

now() { date +%s.%N; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"; }

# run COUNT LENGTH: one server, COUNT simulators and printers, RECEIPTS
# receipts each of LENGTH mm (receipt k of a printer LENGTH*8 - RECEIPTS + k rows
# high, which tells which job a printed picture came from).
run() {
  local count="$1" length="$2" p k
  local dir="$WORK/run-$count-$length"
  mkdir -p "$dir/doc" "$dir/state"
  export SNAP_COMMON="$dir/state"  # a new server with no printers
  local base=$((length * 8 - RECEIPTS))  # the longest within the media's length
  python3 - "$dir/doc" "$base" "$RECEIPTS" <<'EOF'
import struct, sys, zlib
folder, base, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
# Lines of "text" (dark blocks), a gray band, white space: a receipt's look.
rows = []
for y in range(base + count):
    if (y // 24) % 3 == 2:
        row = bytes(255 for _ in range(576))
    elif (y // 24) % 9 == 4:
        row = bytes(96 + (x % 64) for x in range(576))
    else:
        row = bytes(0 if (x // 8 + y // 6) % 3 == 0 and 32 <= x < 544 else 255 for x in range(576))
    rows.append(b"\0" + row)
# Each receipt ends in a black bar, so that no white rows are left out at
# its end and its height tells which receipt it is.
bar = b"\0" + bytes(0 for _ in range(576))
for k in range(count):
    height = base + k
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 576, height, 8, 0, 0, 0, 0))
    body = b"".join(rows[:height - 8]) + bar * 8
    png += chunk(b"IDAT", zlib.compress(body, 6)) + chunk(b"IEND", b"")
    open("%s/%d.png" % (folder, k), "wb").write(png)
EOF
  local sims=()
  for p in $(seq 1 "$count"); do
    mkdir -p "$dir/out-$p"
    "$SIMULATOR" --listen 0 --out "$dir/out-$p" --port-file "$dir/sim-$p.port" --bytes-per-second "$RATE" \
      2> "$dir/sim-$p.log" &
    sims+=($!)
    PIDS+=($!)
  done
  for p in $(seq 1 "$count"); do
    wait_for 30 test -s "$dir/sim-$p.port" || die_with_logs "simulator $p did not start"
  done
  APP_PORT="$(free_port)"
  "$APP" server -o server-port="$APP_PORT" -o listen-hostname=127.0.0.1 -o server-options=no-tls \
    -o log-file="$dir/app.log" -o log-level=info "${EXTRA[@]}" > "$dir/server.out" 2>&1 &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  wait_for 60 curl -sf "http://127.0.0.1:$APP_PORT/" || die_with_logs "the server does not answer"
  for p in $(seq 1 "$count"); do
    app add -d "p$p" -v "socket://127.0.0.1:$(cat "$dir/sim-$p.port")" -m vantrel_tp80 > "$dir/add.out" 2>&1 \
      || die_with_logs "add failed: $(cat "$dir/add.out")"
  done
  sleep 1  # the idle status queries of the new printers settle
  local idle_kb cpu0 t0 tc ts
  idle_kb="$(status_kb "$SERVER_PID" VmRSS)"
  cpu0="$(cpu_seconds "$SERVER_PID")"
  [ "$HOLD" = 0 ] || printers_do Pause-Printer "$count"
  t0="$(now)"
  ts="$t0"
  local clients=()
  for p in $(seq 1 "$count"); do
    for k in $(seq 0 $((RECEIPTS - 1))); do
      ( ipptool -tv -f "$dir/doc/$k.png" -d name="receipt-$k" \
          "ipp://127.0.0.1:$APP_PORT/ipp/print/p$p" "$WORK/print-receipt.test" \
          > "$dir/client-$p-$k.out" 2>&1 || true ) &
      clients+=($!)
    done
  done
  for pid in "${clients[@]}"; do wait "$pid" || true; done
  tc="$(now)"
  if [ "$HOLD" != 0 ]; then
    # The wall time counts from the first Resume-Printer request, sent by a
    # client already started and connected (a client program's start is not
    # the server's time); the requests go one after another on one
    # connection.
    t0="$(resume_printers "$count")" || fail "Resume-Printer failed"
  fi
  # Every printer's connection closes once its queue is empty; then the
  # simulator has written all its files.
  all_done() {
    local q rows
    for q in $(seq 1 "$count"); do
      # A stream's .done file comes last: its .txt is whole by then.
      rows="$(for f in "$dir/out-$q"/job-*.done; do [ -e "$f" ] && cat "${f%.done}.txt"; done | grep -c '^raster' || true)"
      [ "$rows" -ge "$RECEIPTS" ] || return 1
    done
  }
  wait_for 900 all_done || fail "not every receipt printed within 900 s ($count printers, $length mm)"
  local cpu1 peak_kb
  cpu1="$(cpu_seconds "$SERVER_PID")"
  peak_kb="$(status_kb "$SERVER_PID" VmHWM)"
  sleep 5
  local after_kb
  after_kb="$(status_kb "$SERVER_PID" VmRSS)"

  # Receipts: once each, in the order of their job ids, on every printer.
  local bad=0 last=0 ideal=0 bytes unanswered=0 idle=0 first=0
  for p in $(seq 1 "$count"); do
    declare -A job_of=()
    local id="" name=""
    while read -r line; do
      case "$line" in
        "job-id (integer) = "*) id="${line##* = }" ;;
        "job-name (nameWithoutLanguage) = receipt-"*) name="${line##*receipt-}" ;;
        "-- separator --") id="" name="" ;;
      esac
      if [ -n "$id" ] && [ -n "$name" ]; then
        job_of[$name]="$id"
        id="" name=""
      fi
    done < <(ipptool -tv "ipp://127.0.0.1:$APP_PORT/ipp/print/p$p" "$WORK/all-jobs.test" 2> /dev/null)
    for k in $(seq 0 $((RECEIPTS - 1))); do
      [ -n "${job_of[$k]:-}" ] || { fail "printer $p receipt $k: no job ($(tail -1 "$dir/client-$p-$k.out"))"; bad=1; }
      grep -q "job-id (integer)" "$dir/client-$p-$k.out" || unanswered=$((unanswered + 1))
    done
    local heights=() f
    local started=0
    for f in $(cd "$dir/out-$p" && ls job-*.done | sort -V); do
      heights+=($(sed -n 's/^raster 72x\([0-9]*\)$/\1/p' "$dir/out-$p/${f%.done}.txt"))
      grep -q '^unfinished' "$dir/out-$p/${f%.done}.txt" && { fail "printer $p: ${f%.done} ends inside a command"; bad=1; }
      read -r bytes fb l _ < "$dir/out-$p/$f"
      last="$(echo "$l $last" | awk '{ print ($1 > $2) ? $1 : $2 }')"
      started="$(echo "$fb $started $t0" | awk '{ print ($1 > $3 && ($2 == 0 || $1 < $2)) ? $1 : $2 }')"
    done
    first="$(echo "$started $t0 $first" | awk '{ d = $1 - $2; print (d > $3) ? d : $3 }')"
    bytes="$(cat "$dir/out-$p"/job-*.done | awk '{ s += $1 } END { print s }')"
    idle="$(cat "$dir/out-$p"/job-*.idle 2> /dev/null | awk -v m="$idle" '{ s += $1 } END { print (s > m) ? s : m }')"
    ideal="$(echo "$bytes $RATE $ideal" | awk '{ t = $1 / $2; print (t > $3) ? t : $3 }')"
    local smallest feed prev=0
    smallest="$(printf '%s\n' "${heights[@]}" | sort -n | head -1)"
    feed=$((smallest - base))
    declare -A seen=()
    for h in "${heights[@]}"; do
      k=$((h - base - feed))
      id="${job_of[$k]:-}"
      if [ -z "$id" ]; then fail "printer $p printed a picture of $h rows, no receipt's"; bad=1; continue; fi
      seen[$k]=$(( ${seen[$k]:-0} + 1 ))
      [ "$id" -gt "$prev" ] || { fail "printer $p: job $id printed after job $prev"; bad=1; }
      prev="$id"
    done
    for k in $(seq 0 $((RECEIPTS - 1))); do
      [ "${seen[$k]:-0}" = 1 ] || { fail "printer $p: receipt $k printed ${seen[$k]:-0} times"; bad=1; }
    done
    unset job_of seen
  done
  local wall receipts=$((count * RECEIPTS))
  wall="$(echo "$last $t0" | awk '{ printf "%.2f", $1 - $2 }')"
  printf '%8d %6d %8d %9.2f %8.2f %8.2f %6.1f%% %7.2f %7.2f %8.3f %8d %8d %8d %s\n' "$count" "$length" "$receipts" \
    "$(echo "$tc $ts" | awk '{ print $1 - $2 }')" "$wall" "$ideal" \
    "$(echo "$wall $ideal" | awk '{ print 100 * ($1 - $2) / $2 }')" "$first" "$idle" \
    "$(echo "$cpu1 $cpu0 $receipts" | awk '{ print ($1 - $2) / $3 }')" \
    $((idle_kb / 1024)) $((peak_kb / 1024)) $((after_kb / 1024)) "$([ "$bad" = 0 ] && echo yes || echo NO)"
  [ "$unanswered" = 0 ] || echo "   ($unanswered clients heard no answer to Print-Job; their jobs were found by name)"
  stop_server
  for pid in "${sims[@]}"; do kill "$pid" 2> /dev/null || true; done
  for pid in "${sims[@]}"; do wait "$pid" 2> /dev/null || true; done
}

echo "load before: $(uptime)"
echo "printers paused while the clients send: $([ "$HOLD" = 0 ] && echo no || echo yes)"
printf '%8s %6s %8s %9s %8s %8s %7s %7s %7s %8s %8s %8s %8s %s\n' printers mm receipts clients_s wall_s ideal_s over \
  first_s idle_s \
  cpu_s/r \
  idle_MB peak_MB after_MB "once,in-order"
for length in $LENGTHS; do
  for count in "${COUNTS[@]}"; do run "$count" "$length"; done
done
echo "load after: $(uptime)"
echo "$failures failed"
[ "$failures" -eq 0 ]
