#!/usr/bin/env bash
# Installs what is missing, builds, and prints the built-in sample receipt
# (a logo, a photo and text, made at build time) through the real CUPS
# filter chain: a private scheduler on 127.0.0.1 sends the job to the
# printer simulator, which listens as a network receipt printer and renders
# what it received. Needs root (the scheduler runs its filters as user lp).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

B="$PWD/build/release"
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
for _ in $(seq 1 50); do [ -s "$OUT/port" ] && break; sleep 0.1; done
cupsd_start "$B/src/rastertovantrel"
lpadmin -p receipt -E -v "socket://127.0.0.1:$(cat "$OUT/port")/?snmp=false&contimeout=3" \
  -P "$B/ppd/vtp80.ppd" 2>/dev/null

echo "Printing $B/samples/receipt.pdf on the simulated 80 mm printer..."
start=$(date +%s.%N)
lp -d receipt -o media=X80MMY120MM "$B/samples/receipt.pdf"
for _ in $(seq 1 300); do [ -f "$OUT/job-1.done" ] && break; sleep 0.1; done
if [ ! -f "$OUT/job-1.done" ]; then
  echo "The job did not reach the printer; the scheduler's log says:" >&2
  grep -E 'Job 1\].*(ERROR|WARN)' "$CUPSD_BASE/log/error_log" >&2 || true
  exit 1
fi
read -r bytes _ last < "$OUT/job-1.done"
echo "The printer received $bytes bytes, $(python3 -c "print(f'{$last - $start:.2f}')") s after lp."
echo "Commands: $(grep -v '^status query$' "$OUT/job-1.txt" | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
echo "Rendered receipt: $OUT/job-1.png"
