#!/usr/bin/env bash
# The printer application's server itself: printer attributes that stay the
# same from request to request and advertise a black-and-white printer; a
# second server on the same state folder (or port) refused with a message;
# a clean shutdown (exit status 0, state saved and loaded again) with jobs
# in the history, web pages served and clients still connecting.
#   printer_app_server.sh APP SIMULATOR
# Exits 77 (skipped) when not root or a needed program is missing.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=app_server_lib.sh
source "$HERE/app_server_lib.sh"
app_lib_init "$1" "$2"

start_simulator
start_server
add_printer rv80

# A Get-Printer-Attributes without requested-attributes: everything the
# printer has, as most clients ask.
cat > "$WORK/gpa.test" <<'EOT'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  STATUS successful-ok
}
EOT
attributes() { ipptool -tv "$IPP_URI" "$WORK/gpa.test" 2>&1 || true; }

echo "== printer attributes do not grow from request to request"
attributes > "$WORK/attrs-first.txt"
for _ in $(seq 1 150); do ipptool -q "$IPP_URI" "$WORK/gpa.test" > /dev/null 2>&1 || true; done
attributes > "$WORK/attrs-later.txt"
first="$(wc -c < "$WORK/attrs-first.txt")" later="$(wc -c < "$WORK/attrs-later.txt")"
echo "Get-Printer-Attributes: $first bytes of ipptool output, then $later after 150 requests"
[ "$later" -le $((first + 200)) ] || fail "the printer's attributes grew from $first to $later bytes"
repeated="$(sed -n 's/^ *\([a-z0-9-]*\) (.*) = .*/\1/p' "$WORK/attrs-later.txt" | grep -v -E "^attributes-(charset|natural-language)$" | sort | uniq -d | tr '\n' ' ' || true)"
[ -z "$repeated" ] || fail "attributes sent more than once: $repeated"

echo "== a black-and-white printer"
for case in "color-supported:= false" "print-color-mode-supported:= auto,monochrome" \
  "pwg-raster-document-type-supported:= sgray_8" "urf-supported:!SRGB"; do
  name="${case%%:*}" want="${case#*:}"
  value="$(sed -n "s/^ *$name ([^)]*) = //p" "$WORK/attrs-later.txt")"
  case "$want" in
    "= "*) [ "$value" = "${want#= }" ] || fail "$name is '$value', expected '${want#= }'" ;;
    "!"*) case "$value" in *"${want#!}"*) fail "$name advertises ${want#!}: $value" ;; esac ;;
  esac
done
curl -sf "http://127.0.0.1:$APP_PORT/rv80/printing" > "$WORK/defaults.html" || fail "no printing defaults page"
grep -q "Picture shading" "$WORK/defaults.html" || fail "the printing defaults page lost its option labels"

echo "== a second server on the same state folder, or on the same port"
other_port="$(free_port)"
for second in "same state folder:-o server-port=$other_port:Another server is already running" \
  "same port:-o server-port=$APP_PORT:Unable to listen"; do
  what="${second%%:*}" rest="${second#*:}"
  opts="${rest%%:*}" message="${rest#*:}"
  state="$SNAP_COMMON"
  [ "$what" = "same port" ] && { state="$WORK/state2"; mkdir -p "$state"; }
  # shellcheck disable=SC2086
  SNAP_COMMON="$state" timeout 60 "$APP" server $opts -o listen-hostname=127.0.0.1 -o server-options=no-tls \
    -o log-file="$WORK/second.log" > "$WORK/second.out" 2>&1 &
  second_pid=$!
  PIDS+=("$second_pid")
  status=0
  wait "$second_pid" || status=$?
  if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "a second server ($what) was not refused (status $status)"
  else
    grep -q "$message" "$WORK/second.out" || fail "a second server ($what) ended without saying why: $(cat "$WORK/second.out")"
    echo "ok: second server ($what) refused, status $status: $(head -1 "$WORK/second.out")"
  fi
done
server_alive || die_with_logs "the first server died beside a second one"
curl -sf -o /dev/null "http://127.0.0.1:$APP_PORT/" || fail "the first server stopped answering beside a second one"

echo "== clean shutdown with jobs in the history and clients connecting"
python3 - "$WORK/doc.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
rows = b"".join(b"\0" + bytes(0 if (x // 32 + y // 32) % 2 else 255 for x in range(576)) for y in range(96))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 576, 96, 8, 0, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF
for i in $(seq 1 6); do
  app submit -d rv80 "$WORK/doc.png" > "$WORK/submit-$i.out" 2>&1 || fail "submit $i: $(cat "$WORK/submit-$i.out")"
done
active_jobs > /dev/null
wait_for 120 no_active_jobs || fail "the six jobs did not complete"
wait_for 60 has_printed_pictures 6 || fail "the six jobs did not all reach the printer"
for page in / /rv80/ /rv80/printing /rv80/jobs; do
  curl -sf -o /dev/null "http://127.0.0.1:$APP_PORT$page" || fail "web page $page"
done
state_file="$SNAP_COMMON/vantrel-printer-app.state"
# Clients that keep connecting: idle keep-alive connections, half-sent
# requests and web pages, until the server is gone.
python3 - "$APP_PORT" "$WORK/clients.started" > "$WORK/clients.out" 2>&1 <<'EOF' &
import socket, sys, time
port, held, end = int(sys.argv[1]), [], time.time() + 120
while time.time() < end:
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=2)
    except OSError as error:
        print("connect:", error)
        break
    kind = len(held) % 3
    try:
        if kind == 1:
            s.sendall(b"GET /rv80/ HTTP/1.1\r\nHost: 127.0.0.1\r\n")  # never finished
        elif kind == 2:
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    except OSError:
        pass
    held.append(s)
    if len(held) == 5:
        open(sys.argv[2], "w").write("5\n")
    time.sleep(0.05)
print("connections made:", len(held))
EOF
clients_pid=$!
PIDS+=("$clients_pid")
wait_for 60 test -s "$WORK/clients.started" || fail "the clients did not connect"
stop_server
[ "$SERVER_STATUS" = 0 ] || fail "the server ended with status $SERVER_STATUS: $(tail -5 "$WORK/server.out")"
wait "$clients_pid" 2>/dev/null || true
echo "clients: $(cat "$WORK/clients.out")"
[ -s "$state_file" ] || fail "no state file"
grep -q '^<Printer .* name="rv80"' "$state_file" 2>/dev/null || fail "the state file lacks the printer"
grep -q '^NextJobId 7$' "$state_file" || fail "the state file was not saved after the six jobs: $(grep NextJobId "$state_file")"

echo "== the state loads again"
mv "$WORK/app.log" "$WORK/app-first.log"
start_server
app printers > "$WORK/printers.out" 2>&1 || true
grep -qx rv80 "$WORK/printers.out" || fail "the printer did not come back: $(cat "$WORK/printers.out")"
stop_server
[ "$SERVER_STATUS" = 0 ] || fail "the second run ended with status $SERVER_STATUS"

echo "$failures failed"
[ "$failures" -eq 0 ]
