# Runs a private CUPS scheduler for end-to-end tests. Source this file, then:
#   cupsd_start FILTER_BINARY [MODEL_DIR]
#                               sets CUPSD_BASE, CUPSD_PORT, CUPS_SERVER; starts cupsd;
#                               the printer descriptions below MODEL_DIR join the
#                               scheduler's models (lpinfo -m, lpadmin -m)
#   cupsd_stop                  ends cupsd and removes CUPSD_BASE
# The scheduler listens on 127.0.0.1 and a socket inside CUPSD_BASE only.

cupsd_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

cupsd_start() {
  local filter="$1" models="${2:-}"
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
WebInterface No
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
  cupsd -f -c "$b/etc/cupsd.conf" -s "$b/etc/cups-files.conf" &
  CUPSD_PID=$!
  export CUPS_SERVER="$b/cups.sock"
  local i
  for i in $(seq 1 100); do
    if lpstat -r >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "private cupsd did not start; error_log:" >&2
  cat "$b/log/error_log" >&2 || true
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
