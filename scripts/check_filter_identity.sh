#!/usr/bin/env bash
# Runs two builds of the filter over the same raster pages and option sets
# and compares what they send to the printer byte for byte and what they
# tell the scheduler (without the timing lines and the monitor's line about
# a missing back channel, whose place varies from run to run).
#
#   scripts/check_filter_identity.sh OLD_FILTER NEW_FILTER PPD [--huge]
#
# The pages are made with build/dev/tools/raster_page_writer in a temporary
# directory: 576 x 4000 photo and receipt, a K page, odd sizes, a 1-bit page
# and with --huge a 576 x 65535 photo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1") new=$(realpath "$2") ppd=$(realpath "$3") huge=${4:-}
writer=${RASTER_PAGE_WRITER:-$here/build/dev/tools/raster_page_writer}
work=$(mktemp -d /tmp/rv-filter-identity-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$writer" photo.ras 576 4000 photo rgb
"$writer" receipt.ras 576 4000 receipt rgb
"$writer" gray.ras 576 3000 photo k
"$writer" odd.ras 577 3 photo rgb
"$writer" one.ras 9 1 photo rgb
"$writer" tiny-k.ras 7 2 photo k
"$writer" mono.ras 576 500 mono k
pages="photo.ras receipt.ras gray.ras odd.ras one.ras tiny-k.ras"
if [ "$huge" = --huge ]; then "$writer" huge.ras 576 65535 photo rgb; pages="$pages huge.ras"; fi
runs=0 different=0
compare() {  # page options
  set +e
  PPD=$ppd timeout 300 "$old" 1 user title 1 "$2" "$1" > old.out 2> old.err; local orc=$?
  PPD=$ppd timeout 300 "$new" 1 user title 1 "$2" "$1" > new.out 2> new.err; local nrc=$?
  set -e
  runs=$((runs + 1))
  local skip=(-e "Time" -e "No printer back channel")
  if [ $orc != $nrc ] || ! cmp -s old.out new.out ||
     ! diff -q <(grep -v "${skip[@]}" old.err) <(grep -v "${skip[@]}" new.err) > /dev/null; then
    echo "different: $1 [$2] exit $orc / $nrc"
    different=$((different + 1))
  fi
}
for page in $pages; do
  for method in 0 2 3 7 8 9 11 10; do compare $page "Imagealgorithm=$method"; done
  for options in "Imagealgorithm=0 Threshold=100" "Imagealgorithm=10 Threshold=90" \
                 "Imagealgorithm=7 Brightness=30 Contrast=-20" \
                 "Imagealgorithm=9 Brightness=-50 Contrast=60 HorizontalOffset=2 VerticalOffset=-3" \
                 "Imagealgorithm=11 Blackandwhiteinversion=1" "Imagealgorithm=8 MediaType=2 AfterFeed=1 Openingfeed=5" \
                 "Imagealgorithm=3 MediaType=3 Density=5" "Imagealgorithm=99"; do
    compare $page "$options"
  done
done
compare mono.ras "Imagealgorithm=7"
echo "$runs runs, $different different"
[ $different = 0 ]
