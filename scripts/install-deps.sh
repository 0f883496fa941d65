#!/usr/bin/env bash
# Installs the Debian packages one use of the tree needs, and nothing more:
#   scripts/install-deps.sh --demo      build the filter, the simulator, the
#                                       printer descriptions and the samples,
#                                       and print through a private CUPS
#                                       scheduler (scripts/demo.sh)
#   scripts/install-deps.sh --package   the above, the printer application's
#                                       libraries and the Debian packaging
#                                       tools (scripts/package.sh)
#   scripts/install-deps.sh [--test]    the above and the test tools: unit
#                                       tests, benchmarks, web page checks,
#                                       the fuzz target (scripts/test.sh,
#                                       scripts/fuzz.sh, CI)
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

level="${1:---test}"
demo=(
  build-essential cmake pkg-config
  libcups2-dev libpng-dev cups-ppdc ghostscript
  cups cups-daemon cups-client cups-filters
  # the scripts' free-port finder and timing
  python3
)
package=(
  # the printer application
  libpappl-dev libjpeg-dev
  # the Debian packages: dpkg-shlibdeps, lintian
  dpkg-dev lintian
)
test=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the end-to-end tests: ipptool, lpr, pdftoppm, web pages and screenshots
  cups-ipp-utils cups-bsd poppler-utils curl chromium
  # the fuzz target (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-dev
  # the static analysis (scripts/lint.sh): clang-tidy 14 and run-clang-tidy
  clang-tidy
)
case "$level" in
  --demo) packages=("${demo[@]}") ;;
  --package) packages=("${demo[@]}" "${package[@]}") ;;
  --test) packages=("${demo[@]}" "${package[@]}" "${test[@]}") ;;
  *)
    echo "usage: $0 [--demo|--package|--test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
