# Shared by the printer application's server tests (sourced): a work
# folder, the printer simulator, a private server on a loopback port with
# its own state folder and no DNS-SD, and the clean-up of every process
# started, by its PID.
#   source app_server_lib.sh; app_lib_init APP SIMULATOR
# Exits 77 (skipped) when not root or a needed program is missing.

app_lib_init() {
  APP="$1" SIMULATOR="$2"
  local tool
  for tool in ipptool curl python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing"
      exit 77
    fi
  done
  if [ "$(id -u)" -ne 0 ] || [ ! -x "$APP" ] || [ ! -x "$SIMULATOR" ]; then
    echo "SKIP: needs root, the printer application and the simulator"
    exit 77
  fi
  WORK="$(mktemp -d /tmp/rv-app-server.XXXXXX)"
  chmod 755 "$WORK"
  mkdir -p "$WORK/state" "$WORK/out"
  PIDS=()
  failures=0
  SERVER_PID=""
  # The server and every client sub-command share this environment: the
  # state folder, and no D-Bus, so that DNS-SD stays off.
  export SNAP_COMMON="$WORK/state"
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$WORK/no-dbus"
  trap app_lib_cleanup EXIT
  trap "exit 143" TERM INT
}

app_lib_cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  if [ "$failures" -eq 0 ] && [ -z "${RV_KEEP_E2E:-}" ]; then rm -rf "$WORK"; else echo "kept: $WORK"; fi
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

die_with_logs() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  echo "--- server output"; tail -20 "$WORK/server.out" 2>/dev/null || true
  echo "--- server log (last 40 lines)"; tail -40 "$WORK/app.log" 2>/dev/null || true
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 0.2 s until COMMAND succeeds.
wait_for() {
  local limit=$(($1 * 5)) i
  shift
  for i in $(seq 1 "$limit"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  return 1
}

pid_gone() { ! kill -0 "$1" 2>/dev/null; }
server_alive() { [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; }

# app SUBCOMMAND...: a client sub-command, only while our server runs (a
# client that finds no server would start one of its own).
app() {
  server_alive || die_with_logs "the server is not running before '$*'"
  "$APP" "$@"
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# start_simulator [OPTION...]: the simulator on a free port, answering from
# $WORK/printer-state ("normal" unless written otherwise), with the options
# given (--state-after-pictures K, ...).
start_simulator() {
  [ -f "$WORK/printer-state" ] || echo normal > "$WORK/printer-state"
  "$SIMULATOR" --listen 0 --out "$WORK/out" --state-file "$WORK/printer-state" --port-file "$WORK/sim-port" "$@" \
    2> "$WORK/simulator.log" &
  PIDS+=($!)
  wait_for 30 test -s "$WORK/sim-port" || die_with_logs "the simulator did not start"
  SIM_PORT="$(cat "$WORK/sim-port")"
}

# start_server: the server on a free loopback port (no TLS, log level
# $LOG_LEVEL, debug by default).
start_server() {
  APP_PORT="$(free_port)"
  "$APP" server -o server-port="$APP_PORT" -o listen-hostname=127.0.0.1 -o server-options=no-tls \
    -o log-file="$WORK/app.log" -o log-level="${LOG_LEVEL:-debug}" > "$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  wait_for 60 curl -sf "http://127.0.0.1:$APP_PORT/" || die_with_logs "the server does not answer on port $APP_PORT"
}

# add_printer NAME: a 80 mm printer on the simulator.
add_printer() {
  app add -d "$1" -v "socket://127.0.0.1:$SIM_PORT" -m vantrel_tp80 > "$WORK/add.out" 2>&1 \
    || die_with_logs "add failed: $(cat "$WORK/add.out")"
  IPP_URI="ipp://127.0.0.1:$APP_PORT/ipp/print/$1"
}

# active_jobs: the printer's jobs not completed yet, one "job-id" line each.
active_jobs() {
  cat > "$WORK/active-jobs.test" <<'EOT'
{
  OPERATION Get-Jobs
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR language attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword which-jobs not-completed
  ATTR keyword requested-attributes job-id
  STATUS successful-ok
}
EOT
  ipptool -tv "$IPP_URI" "$WORK/active-jobs.test" | grep 'job-id (integer)' || true
  return 0
}
no_active_jobs() { server_alive && ipptool -q "$IPP_URI" "$WORK/active-jobs.test" 2>/dev/null && [ -z "$(active_jobs)" ]; }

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
# Pictures printed over all streams: jobs that wait while one prints may
# share its connection.
printed_pictures_total() { cat $(printed_streams | sed 's/$/.txt/') /dev/null | grep -c '^raster' || true; }
has_printed_pictures() { [ "$(printed_pictures_total)" -ge "$1" ]; }

# stop_server: the shutdown sub-command, a request to wake the loop, and the
# server's exit status in SERVER_STATUS (the shutdown must take it down).
stop_server() {
  app shutdown > "$WORK/shutdown.out" 2>&1 || fail "the shutdown sub-command failed: $(cat "$WORK/shutdown.out")"
  curl -s -o /dev/null "http://127.0.0.1:$APP_PORT/" || true
  if wait_for 90 pid_gone "$SERVER_PID"; then
    SERVER_STATUS=0
    wait "$SERVER_PID" || SERVER_STATUS=$?
  else
    SERVER_STATUS=timeout
  fi
}
