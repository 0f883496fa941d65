#!/usr/bin/env bash
# Fuzzes the filter's job loop for SECONDS (default 60) with libFuzzer:
#   ./scripts/fuzz.sh [SECONDS]
# Builds the fuzz preset (clang, address and undefined-behaviour
# sanitizers), writes the seeds with the raster maker and runs the target on
# build/fuzz/corpus (kept between runs), the seeds and the regression
# inputs. An input that crashes, hangs or trips a sanitizer is saved under
# build/fuzz/findings/ and the script fails; once the fault is mended, copy
# the input into tests/fuzz/regressions/ so that every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target job_loop_fuzz fuzz_seeds -j "$(nproc)"

B="$PWD/build/fuzz"
mkdir -p "$B/corpus" "$B/seeds" "$B/findings"
"$B/tests/fuzz/fuzz_seeds" "$B/seeds"

# -close_fd_mask=2 silences the filter's messages on standard error;
# libFuzzer and the sanitizers report on a copy of it.
status=0
"$B/tests/fuzz/job_loop_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=16384 \
  -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$B/findings/" \
  "$B/corpus" "$B/seeds" tests/fuzz/regressions || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz: libFuzzer stopped with status $status; inputs that failed:" >&2
  ls -l "$B/findings" >&2
  exit 1
fi
echo "fuzz: ${seconds} s without a crash, hang or sanitizer report"
