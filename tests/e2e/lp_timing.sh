#!/usr/bin/env bash
# Time from `lp` to the last byte at the printer, through a private CUPS
# scheduler into the printer simulator, for any filter binary and printer
# description (to compare a build with an earlier one):
#   lp_timing.sh FILTER PPD SIMULATOR FILE RUNS [lp options]
# Prints each run's time and their median, in seconds. Needs root.
set -euo pipefail

FILTER="$1" PPD="$2" SIMULATOR="$3" FILE="$4" RUNS="$5"
shift 5
HERE="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"
# shellcheck source=e2e_queue.sh
source "$HERE/e2e_queue.sh"

WORK="$(mktemp -d /tmp/rv-lp-timing.XXXXXX)"
chmod 755 "$WORK"
cleanup() {
  stop_printers
  cupsd_stop
  rm -rf "$WORK"
}
trap cleanup EXIT

cupsd_start "$FILTER"
start_printer timing "$PPD"
times=()
for n in $(seq 1 "$RUNS"); do
  submitted="$(date +%s.%N)"
  id="$(submit timing "$FILE" "$@")"
  [ "$(wait_job timing "$id" 120)" = completed ] || { echo "job $id did not complete" >&2; exit 1; }
  wait_printed timing "$n" || { echo "job $id never reached the printer" >&2; exit 1; }
  t="$(python3 -c "print(f'{$(cut -d' ' -f3 "$WORK/timing/out/job-$n.done") - $submitted:.3f}')")"
  echo "run $n: $t s"
  times+=("$t")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print "median: " a[int((NR+1)/2)] " s"}'
