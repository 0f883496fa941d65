#!/usr/bin/env bash
# Identity check of two filter builds on a corpus of raster jobs.
#
#   tools/corpus_identity.sh OLD_FILTER NEW_FILTER [RASTER_MAKER]
#
# Makes every raster stream and PPD of the corpus with raster_maker (default:
# build/dev/tools/raster_maker beside this script's checkout), runs both
# filters on each job with the same PPD, options and environment, with no
# back channel (fd 3 closed) and short time bounds, and compares:
#   - standard output byte for byte,
#   - standard error line for line, without the timing lines (time1, Time2,
#     Time3) and without the monitor's "No printer back channel" line: where
#     it falls among the page lines, and whether a short job ends before the
#     monitor thread writes it at all, depends on thread timing,
#   - the exit status.
# Prints one line per job and a closing "N passed, N failed" line; exits 1
# when any job differs. Set KEEP=1 to keep the work folder.
set -u

old=${1:?usage: corpus_identity.sh OLD_FILTER NEW_FILTER [RASTER_MAKER]}
new=${2:?usage: corpus_identity.sh OLD_FILTER NEW_FILTER [RASTER_MAKER]}
here=$(cd "$(dirname "$0")/.." && pwd)
maker=${3:-$here/build/dev/tools/raster_maker}
for f in "$old" "$new" "$maker"; do
  [[ -x $f ]] || { echo "ERROR: $f is not an executable file." >&2; exit 2; }
done

work=$(mktemp -d /tmp/rv-corpus-XXXXXX)
[[ ${KEEP:-0} == 1 ]] || trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# Drops the lines whose content or place depends on time.
steady_lines() {
  grep -v -e ' -- time1 -- ' -e ' -- Time2 -- ' -e ' -- Time3 -- ' -e '^INFO: No printer back channel' "$1"
}

run_filter() {  # BINARY OUTPREFIX OPTIONS RASTER PPD
  env -i PATH=/usr/bin:/bin PPD="$5" RASTERTOVANTREL_POLL_MS=1 RASTERTOVANTREL_ANSWER_MS=1 \
    RASTERTOVANTREL_SILENCE_MS=1 RASTERTOVANTREL_COPY_ANSWER_MS=1 \
    "$1" 1 tester corpus 1 "$3" <"$4" >"$2.out" 2>"$2.err" 3<&-
  echo $? >"$2.rc"
}

# job NAME "PAGE [PAGE...]" "Option=Value ..." ["job options"]
job() {
  local name=$1 pages=$2 ppdopts=$3 jobopts=${4:-}
  local d=$work/$name
  mkdir -p "$d"
  # shellcheck disable=SC2086
  if ! "$maker" raster "$d/in.ras" $pages || ! "$maker" ppd "$d/test.ppd" $ppdopts; then
    echo "FAIL $name: could not make the job"
    failed=$((failed + 1))
    return
  fi
  run_filter "$old" "$d/old" "$jobopts" "$d/in.ras" "$d/test.ppd"
  run_filter "$new" "$d/new" "$jobopts" "$d/in.ras" "$d/test.ppd"
  local why=""
  cmp -s "$d/old.out" "$d/new.out" || why+=" stdout($(stat -c %s "$d/old.out")/$(stat -c %s "$d/new.out") bytes)"
  diff -q <(steady_lines "$d/old.err") <(steady_lines "$d/new.err") >/dev/null || why+=" stderr"
  cmp -s "$d/old.rc" "$d/new.rc" || why+=" exit($(cat "$d/old.rc")/$(cat "$d/new.rc"))"
  if [[ -z $why ]]; then
    echo "ok   $name ($(stat -c %s "$d/new.out") bytes, exit $(cat "$d/new.rc"))"
    passed=$((passed + 1))
  else
    echo "FAIL $name:$why"
    failed=$((failed + 1))
  fi
  [[ ${KEEP:-0} == 1 ]] || rm -f "$d/in.ras"
}

methods="0 2 3 7 8 9 11 10"

# Every method on a photo page, RGB and K, with the test PPD's defaults.
for m in $methods; do
  job "rgb576-m$m" "576x40:8:rgb" "Imagealgorithm=$m"
  job "k576-m$m" "576x24:8:k" "Imagealgorithm=$m"
done
# Codes that select no method end the job with an error.
for m in 1 5 12 -1; do job "nomethod-m$m" "64x4:8:rgb" "Imagealgorithm=$m"; done

# Odd widths and pages of one to three rows, every method.
for m in $methods; do
  job "w1h1-m$m" "1x1:8:rgb" "Imagealgorithm=$m"
  job "w7h2-m$m" "7x2:8:rgb" "Imagealgorithm=$m"
  job "w9h3-m$m" "9x3:8:k" "Imagealgorithm=$m"
  job "w577h3-m$m" "577x3:8:rgb" "Imagealgorithm=$m MediaType=3"
done

# Tone, offset and inversion.
for m in 0 2 7 10; do
  job "tone-b40-m$m" "200x30:8:rgb" "Imagealgorithm=$m Brightness=40"
  job "tone-b-60-c30-m$m" "200x30:8:rgb" "Imagealgorithm=$m Brightness=-60 Contrast=30"
  job "tone-c-50-m$m" "200x30:8:rgb" "Imagealgorithm=$m Contrast=-50"
  job "tone-c100-m$m" "200x30:8:rgb" "Imagealgorithm=$m Contrast=100 Brightness=10"
  job "tone-out-of-range-m$m" "200x30:8:rgb" "Imagealgorithm=$m Contrast=128 Brightness=255"
  job "offset-2-3-m$m" "200x90:8:rgb" "Imagealgorithm=$m HorizontalOffset=2 VerticalOffset=3"
  job "offset-neg-m$m" "200x90:8:rgb" "Imagealgorithm=$m HorizontalOffset=-1 VerticalOffset=-2"
  job "invert-m$m" "200x30:8:rgb" "Imagealgorithm=$m Blackandwhiteinversion=1"
  job "invert2-m$m" "200x30:8:k" "Imagealgorithm=$m Blackandwhiteinversion=2"
done
job "threshold-40" "200x30:8:rgb" "Imagealgorithm=10 Threshold=40"
job "threshold-absent" "200x30:8:rgb" "Imagealgorithm=10 Threshold=-1"

# Paper modes, feeds and density, on both page kinds.
for setting in "MediaType=2" "MediaType=3" "MediaType=4" "MediaType=258" "MediaType=-1" \
               "Openingfeed=0" "Openingfeed=40" "Openingfeed=258" "Openingfeed=-1" \
               "AfterFeed=-1" "AfterFeed=5" "AfterFeed=-1 Openingfeed=40" \
               "Density=-1" "Density=255" "Density=258" "PaperCutMode=1"; do
  tag=${setting// /_}
  job "rgb-$tag" "100x20:8:rgb" "Imagealgorithm=7 $setting"
  job "mono-$tag" "576x50:1:k" "$setting"
done

# 1-bit pages: widths, copies.
job "mono-w100" "100x13:1:k" ""
job "mono-w7" "7x3:1:k" ""
job "mono-w1" "1x1:1:k" ""
job "mono-copies3" "576x20:1:k:3" ""
job "mono-large" "576x65535:1:k" ""

# Copies, several pages, job options over the PPD.
job "copies2" "300x40:8:rgb:2" "Imagealgorithm=8"
job "copies0" "300x40:8:rgb:0" "Imagealgorithm=8"
job "multipage" "300x40:8:rgb 576x30:1:k 120x17:8:k:2 33x5:8:rgb" "Imagealgorithm=9"
job "job-options" "300x40:8:rgb" "Imagealgorithm=0" "Imagealgorithm=11 Density=5 Openingfeed=7"
job "white-page" "576x20:8:rgb:1:white" "Imagealgorithm=7"

# The tallest page: several raster images per copy.
job "tall-m7" "576x65535:8:rgb" "Imagealgorithm=7"
job "tall-m0-mode3" "576x65535:8:rgb" "Imagealgorithm=0 MediaType=3"

echo "corpus: $passed passed, $failed failed"
[[ $failed == 0 ]]
