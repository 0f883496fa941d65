#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the end-to-end
# runs need. Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential g++ cmake pkg-config
  libcups2-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libpng-dev libjpeg-dev libpappl-dev curl chromium
  cups cups-daemon cups-client cups-bsd cups-filters cups-ipp-utils cups-ppdc
  ghostscript poppler-utils
  # the fuzz target (scripts/fuzz.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-dev
  clang-tidy  # the static analysis of scripts/lint.sh (clang-tidy 14 and run-clang-tidy)
  # the Debian package (scripts/package.sh): dpkg-shlibdeps, lintian
  dpkg-dev lintian
)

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
