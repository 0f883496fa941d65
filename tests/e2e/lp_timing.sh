#!/usr/bin/env bash
# Time from just before `lp` to the first picture byte and to the last byte
# at the printer, through a private CUPS scheduler into the printer
# simulator, for any filter binary and printer description (to compare a
# build with an earlier one):
#   lp_timing.sh FILTER PPD SIMULATOR FILE RUNS [lp options]
# Prints each run's times and their medians, in seconds. Needs root.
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
firsts=()
lasts=()
for n in $(seq 1 "$RUNS"); do
  submitted="$(date +%s.%N)"
  id="$(submit timing "$FILE" "$@")"
  [ "$(wait_job timing "$id" 120)" = completed ] || { echo "job $id did not complete" >&2; exit 1; }
  wait_printed timing "$n" || { echo "job $id never reached the printer" >&2; exit 1; }
  read -r _ _ last first < "$WORK/timing/out/job-$n.done"
  f="$(python3 -c "print(f'{($first - $submitted) if $first else -1:.3f}')")"
  l="$(python3 -c "print(f'{$last - $submitted:.3f}')")"
  echo "run $n: first picture byte $f s, last byte $l s"
  firsts+=("$f")
  lasts+=("$l")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median: first picture byte $(median "${firsts[@]}") s, last byte $(median "${lasts[@]}") s"
