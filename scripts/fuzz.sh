#!/usr/bin/env bash
# Fuzzes the filter's job loop, then the printer application's page path
# (when PAPPL is installed), for SECONDS each (default 60) with libFuzzer:
#   ./scripts/fuzz.sh [SECONDS]
# Builds the fuzz preset (clang, address and undefined-behaviour
# sanitizers), writes each target's seeds and runs it on its corpus under
# build/fuzz/ (kept between runs), the seeds and the regression inputs. An
# input that crashes, hangs or trips a sanitizer is saved under
# build/fuzz/findings/ (app-findings/ for the application) and the script
# fails; once the fault is mended, copy the input into
# tests/fuzz/regressions/ (app_regressions/) so that every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target job_loop_fuzz fuzz_seeds -j "$(nproc)"
app_targets=0
# The target list is read whole first: grep -q stopping early would end the
# listing with SIGPIPE, which pipefail turns into "no such target".
targets="$(cmake --build --preset fuzz --target help)"
if grep -q app_page_fuzz <<<"$targets"; then
  cmake --build --preset fuzz --target app_page_fuzz app_fuzz_seeds -j "$(nproc)"
  app_targets=1
fi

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
echo "fuzz: job loop, ${seconds} s without a crash, hang or sanitizer report"

if [ "$app_targets" -eq 1 ]; then
  mkdir -p "$B/app-corpus" "$B/app-seeds" "$B/app-findings"
  "$B/tests/fuzz/app_fuzz_seeds" "$B/app-seeds"
  "$B/tests/fuzz/app_page_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1024 -max_len=32768 \
    -print_final_stats=1 -artifact_prefix="$B/app-findings/" \
    "$B/app-corpus" "$B/app-seeds" tests/fuzz/app_regressions || status=$?
  if [ "$status" -ne 0 ]; then
    echo "fuzz: libFuzzer stopped with status $status on the application's page path; inputs that failed:" >&2
    ls -l "$B/app-findings" >&2
    exit 1
  fi
  echo "fuzz: application page path, ${seconds} s without a crash, hang or sanitizer report"
else
  echo "fuzz: PAPPL is not installed: the application's page path was not fuzzed"
fi
