# Runs a private CUPS scheduler for end-to-end tests. Source this file, then:
#   cupsd_start FILTER_BINARY [MODEL_DIR [SYSTEM_PPD_DIR]]
#                               sets CUPSD_BASE, CUPSD_PORT, CUPS_SERVER; starts cupsd
#                               and waits until it answers (fails with its log if it
#                               does not within CUPSD_START_SECONDS, default 60);
#                               the printer descriptions below MODEL_DIR join the
#                               scheduler's models (lpinfo -m, lpadmin -m); with
#                               SYSTEM_PPD_DIR the scheduler runs in a mount namespace
#                               of its own where that folder is /usr/share/ppd, so that
#                               it lists the models as the system's scheduler would
#                               (lsb/usr/...); CUPSD_WEB_INTERFACE=Yes turns on its
#                               web pages (http://127.0.0.1:CUPSD_PORT/)
#   cupsd_stop                  ends cupsd and removes CUPSD_BASE
# The scheduler listens on 127.0.0.1 and a socket inside CUPSD_BASE only.

cupsd_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# cupsd_answers: true when the private scheduler's process lives and it says
# it is running (lpstat -r exits 0 even when no scheduler answers).
cupsd_answers() {
  kill -0 "$CUPSD_PID" 2>/dev/null || return 1
  [ "$(lpstat -r 2>&1)" = "scheduler is running" ]
}

cupsd_start() {
  local filter="$1" models="${2:-}" system_ppds="${3:-}"
  local sysbin
  sysbin="$(cups-config --serverbin)"
  CUPSD_BASE="$(mktemp -d /tmp/rv-cupsd.XXXXXX)"
  # Filters run as user lp: every folder on the way must be traversable.
  chmod 755 "$CUPSD_BASE"
  CUPSD_PORT="$(cupsd_free_port)"
  local b="$CUPSD_BASE"
  mkdir -p "$b"/{etc/ppd,run,spool/tmp,cache,log,state,serverbin/filter,data/model}
  chmod 755 "$b"/{etc,run,cache,log,state,serverbin,serverbin/filter,data,data/model}
  chown lp:lp "$b"/spool "$b"/spool/tmp 2>/dev/null || true
  chmod 1777 "$b"/spool/tmp

  local entry
  for entry in "$sysbin"/*; do
    [ "$(basename "$entry")" = filter ] && continue
    ln -s "$entry" "$b/serverbin/$(basename "$entry")"
  done
  for entry in "$sysbin"/filter/*; do
    ln -s "$entry" "$b/serverbin/filter/$(basename "$entry")"
  done
  # The scheduler's data folder: the system's, with a model folder of its own.
  for entry in /usr/share/cups/*; do
    [ "$(basename "$entry")" = model ] && continue
    ln -s "$entry" "$b/data/$(basename "$entry")"
  done
  if [ -n "$models" ]; then
    for entry in "$models"/*; do ln -s "$entry" "$b/data/model/$(basename "$entry")"; done
  fi
  # CUPS runs only filters owned by root and writable by nobody else.
  install -o root -g root -m 0755 "$filter" "$b/serverbin/filter/rastertovantrel"

  cat > "$b/etc/cups-files.conf" <<CONF
User lp
Group lp
SystemGroup root
FileDevice Yes
Sandboxing Relaxed
ServerRoot $b/etc
StateDir $b/state
CacheDir $b/cache
RequestRoot $b/spool
TempDir $b/spool/tmp
ServerBin $b/serverbin
DataDir $b/data
Printcap $b/run/printcap
ErrorLog $b/log/error_log
AccessLog $b/log/access_log
PageLog $b/log/page_log
CONF
  cat > "$b/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$CUPSD_PORT
Listen $b/cups.sock
LogLevel debug
Browsing No
WebInterface ${CUPSD_WEB_INTERFACE:-No}
ErrorPolicy abort-job
MaxJobTime 300
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  if [ -n "$system_ppds" ]; then
    unshare --mount --propagation private -- sh -c \
      'mount --bind "$1" /usr/share/ppd && exec cupsd -f -c "$2" -s "$3"' \
      sh "$system_ppds" "$b/etc/cupsd.conf" "$b/etc/cups-files.conf" 2> "$b/log/start.log" &
  else
    cupsd -f -c "$b/etc/cupsd.conf" -s "$b/etc/cups-files.conf" 2> "$b/log/start.log" &
  fi
  CUPSD_PID=$!
  export CUPS_SERVER="$b/cups.sock"
  local deadline=$((SECONDS + ${CUPSD_START_SECONDS:-60}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if cupsd_answers; then return 0; fi
    kill -0 "$CUPSD_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "private cupsd did not come up (lpstat -r: $(lpstat -r 2>&1)); its output and error_log:" >&2
  cat "$b/log/start.log" "$b/log/error_log" >&2 2>/dev/null || true
  return 1
}

cupsd_stop() {
  if [ -n "${CUPSD_PID:-}" ]; then
    kill "$CUPSD_PID" 2>/dev/null || true
    wait "$CUPSD_PID" 2>/dev/null || true
    CUPSD_PID=""
  fi
  if [ -n "${CUPSD_BASE:-}" ] && [ -z "${RV_KEEP_CUPSD:-}" ]; then
    rm -rf "$CUPSD_BASE"
  fi
}
