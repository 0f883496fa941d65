#!/usr/bin/env bash
# What the demo's printer received, from the printer simulator's files of
# one job: the byte count and the seconds from START (epoch seconds, as
# `date +%s.%N` gives them) to the last byte, the commands (status queries
# left out) and where the rendered receipt is.
#
#   scripts/demo_report.sh OUT_DIR JOB START
set -euo pipefail
out=${1:?usage: demo_report.sh OUT_DIR JOB START}
job=${2:?usage: demo_report.sh OUT_DIR JOB START}
start=${3:?usage: demo_report.sh OUT_DIR JOB START}

# job-N.done: the byte count, then the times of the first byte, the last
# byte and the first picture byte; fields added later are left alone.
read -r bytes _ last _ < "$out/job-$job.done"
if [ -n "${last:-}" ]; then
  echo "The printer received $bytes bytes, $(awk -v a="$last" -v b="$start" 'BEGIN { printf "%.2f", a - b }') s after lp."
else
  echo "The printer received $bytes bytes."
fi
echo "Commands: $( (grep -v 'status query$' "$out/job-$job.txt" || true) | tr '\n' ',' | sed 's/,$//; s/,/, /g')"
if [ -f "$out/job-$job.png" ]; then
  echo "Rendered receipt: $out/job-$job.png"
else
  echo "Nothing printed: no rendered receipt."
fi
