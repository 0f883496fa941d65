#!/usr/bin/env bash
# Installs what is missing, builds, and prints the built-in sample receipt
# (a logo, a photo and text, made at build time) through the real CUPS
# filter chain: a private scheduler on 127.0.0.1 sends the job to the
# printer simulator, which listens as a network receipt printer and renders
# what it received. Needs root (the scheduler runs its filters as user lp).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --demo
# Only the filter, the simulator, the printer descriptions and the samples.
cmake --preset demo >/dev/null
cmake --build --preset demo -j "$(nproc)"

B="$PWD/build/demo"
OUT="$PWD/out/demo"
rm -rf "$OUT"
mkdir -p "$OUT"

source tests/e2e/private_cupsd.sh
SIM_PID=""
finish() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
  cupsd_stop
}
trap finish EXIT

"$B/tools/printer_simulator" --listen 0 --out "$OUT" --port-file "$OUT/port" 2> "$OUT/simulator.log" &
SIM_PID=$!
deadline=$((SECONDS + 60))
until [ -s "$OUT/port" ]; do
  if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$SIM_PID" 2>/dev/null; then
    echo "The printer simulator did not start; its log says:" >&2
    cat "$OUT/simulator.log" >&2
    exit 1
  fi
  sleep 0.1
done
cupsd_start "$B/src/rastertovantrel"
if ! lpadmin -p receipt -E -v "socket://127.0.0.1:$(cat "$OUT/port")/?snmp=false&contimeout=3" \
  -P "$B/ppd/vtp80.ppd" 2> "$OUT/lpadmin.log"; then
  echo "lpadmin could not add the demo printer:" >&2
  cat "$OUT/lpadmin.log" >&2
  exit 1
fi

echo "Printing $B/samples/receipt.pdf on the simulated 80 mm printer..."
start=$(date +%s.%N)
lp -d receipt -o media=72.07x120.02mm.Fullbleed "$B/samples/receipt.pdf"
deadline=$((SECONDS + 300))
until [ -f "$OUT/job-1.done" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "The job did not reach the printer in 300 s; the scheduler's log says:" >&2
    grep -E 'Job 1\].*(ERROR|WARN)' "$CUPSD_BASE/log/error_log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
scripts/demo_report.sh "$OUT" 1 "$start"
