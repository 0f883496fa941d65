#!/usr/bin/env bash
# Static analysis: clang-tidy with the checks of .clang-tidy over the
# production translation units (src/, tools/) of the dev build (its compile_commands.json), two at a
# time (or only the files matching the regular expressions given as
# arguments). Exits non-zero on any finding. Configures the dev build when it has
# no compilation database yet; needs no build of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/dev
jobs="${LINT_JOBS:-2}"
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset dev >/dev/null
fi
tidy="$(command -v run-clang-tidy-14 || command -v run-clang-tidy)"
# Production code only by default (src/ and tools/): the tests and
# benchmarks call getenv/setenv/srand/system and use fixed casts on purpose,
# and the generated gtest main and third-party code are not ours to fix.
set +e
# run-clang-tidy 14 always asks for colours: they are taken out for the log.
"$tidy" -quiet -j "$jobs" -p "$build" "${@:-^$PWD/(src|tools)/.*\.cpp\$}" 2>&1 |
  sed -E 's/\x1b\[[0-9;]*m//g' | grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$'
status="${PIPESTATUS[0]}"
set -e
if [ "$status" -ne 0 ]; then
  echo "lint: clang-tidy found problems (see above)" >&2
fi
exit "$status"
