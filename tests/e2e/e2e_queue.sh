# Queues on a private CUPS scheduler (private_cupsd.sh) whose printers are
# printer simulators on 127.0.0.1. Source this file after private_cupsd.sh,
# set WORK (a folder of mode 755) and SIMULATOR, then:
#   start_printer NAME MODEL|PPD-FILE [simulator options]
#                           a simulator in WORK/NAME (out/, state, port) and a
#                           queue NAME for it; MODEL as lpinfo -m lists it
#   submit QUEUE FILE [lp options]   prints the job id
#   job_state QUEUE ID               pending, processing, completed, ...
#   wait_job QUEUE ID SECONDS        waits for a final state, prints it
#   wait_printed QUEUE N             waits for the simulator's N-th stream
#   stop_printers                    ends the simulators
# The simulators' PIDs are kept in SIM_PIDS.

SIM_PIDS=()
E2E_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

start_printer() {
  local name="$1" model="$2"
  shift 2
  local dir="$WORK/$name" i
  mkdir -p "$dir/out"
  echo normal > "$dir/state"
  "$SIMULATOR" --listen 0 --out "$dir/out" --state-file "$dir/state" --port-file "$dir/port" "$@" \
    2> "$dir/simulator.log" &
  SIM_PIDS+=($!)
  for i in $(seq 1 50); do [ -s "$dir/port" ] && break; sleep 0.1; done
  local uri="socket://127.0.0.1:$(cat "$dir/port")/?snmp=false&contimeout=3"
  if [ -f "$model" ]; then
    lpadmin -p "$name" -E -v "$uri" -P "$model" 2>/dev/null
  else
    lpadmin -p "$name" -E -v "$uri" -m "$model" 2>/dev/null
  fi
}

stop_printers() {
  local pid
  for pid in "${SIM_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  SIM_PIDS=()
}

submit() {
  local queue="$1" file="$2"
  shift 2
  lp -d "$queue" "$@" "$file" </dev/null | sed -n 's/^request id is [^ ]*-\([0-9]*\) .*/\1/p'
}

job_attr() {
  ipptool -c -d job_id="$2" "ipp://127.0.0.1:$CUPSD_PORT/printers/$1" "$E2E_HERE/get-job.test" 2>/dev/null \
    | sed -n 2p
}

job_state() { job_attr "$1" "$2" | cut -d, -f1; }

wait_job() {
  local state="" i
  for i in $(seq 1 $(($3 * 5))); do
    state="$(job_state "$1" "$2")"
    case "$state" in completed|canceled|aborted|processing-stopped) break ;; esac
    sleep 0.2
  done
  echo "$state"
}

wait_printed() {
  local f="$WORK/$1/out/job-$2.done" i
  for i in $(seq 1 150); do [ -f "$f" ] && return 0; sleep 0.2; done
  return 1
}
