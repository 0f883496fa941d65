#!/usr/bin/env bash
# Whole-process cost of two filter builds on one page, side by side: runs
# them in turn ROUNDS times under /usr/bin/time and prints the median CPU
# time (user + system, 10 ms resolution) and the median peak resident size
# of each.
#
#   scripts/compare_filter_cost.sh OLD_FILTER NEW_FILTER PPD "OPTIONS" WIDTH HEIGHT [KIND] [ROUNDS]
#
# KIND is photo (default) or receipt; the page is made with
# build/dev/tools/raster_page_writer in a temporary directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1") new=$(realpath "$2") ppd=$(realpath "$3") options=$4 width=$5 height=$6
kind=${7:-photo} rounds=${8:-9}
writer=${RASTER_PAGE_WRITER:-$here/build/dev/tools/raster_page_writer}
work=$(mktemp -d /tmp/rv-filter-cost-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$writer" "$work/page.ras" "$width" "$height" "$kind" rgb
for i in $(seq "$rounds"); do
  for side in old new; do
    PPD=$ppd /usr/bin/time -f "%U %S %M" -o "$work/time" "${!side}" 1 user title 1 "$options" "$work/page.ras" \
      > /dev/null 2> /dev/null
    awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time" >> "$work/$side"
  done
done
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{v[NR] = $k} END {print v[int((NR + 1) / 2)]}'; }
for side in old new; do
  printf "%-4s %4s x %-6s %-8s [%s]: %5.2f s CPU, %6.1f MB peak\n" "$side" "$width" "$height" "$kind" "$options" \
    "$(median "$work/$side" 1)" "$(awk -v kb="$(median "$work/$side" 2)" 'BEGIN {print kb / 1024}')"
done
