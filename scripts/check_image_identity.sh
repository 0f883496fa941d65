#!/usr/bin/env bash
# Checks that the image library of this tree writes the same bytes and log
# lines as the one of another checkout (default: /work/baseline), over the
# corpus of tools/image_corpus/image_corpus.cpp.
#
#   scripts/check_image_identity.sh [OTHER_CHECKOUT] [--huge]
#
# Both libraries are copied into a temporary directory (the other checkout
# is only read) and built with the project's floating-point flags into one
# corpus program each; their outputs must match byte for byte. --huge adds
# a 576 x 65535 page per method.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
other=${1:-/work/baseline}
extra=${2:-}
work=$(mktemp -d /tmp/rv-identity-XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

build() {  # build SIDE CHECKOUT
  local side=$1 tree=$2
  mkdir -p "$work/$side/src/printer"
  cp -r "$tree/src/image" "$tree/src/diag" "$work/$side/src/"
  # The settings, and the image routines that read them where a checkout
  # keeps them outside the image library.
  for f in "$tree"/src/printer/settings.* "$tree"/src/printer/image_settings.*; do
    if [ -e "$f" ]; then cp "$f" "$work/$side/src/printer/"; fi
  done
  g++ -std=c++20 -O2 -ffp-contract=off -fno-fast-math -w -I"$work/$side/src" \
      "$here/tools/image_corpus/image_corpus.cpp" "$work/$side"/src/image/*.cpp \
      "$work/$side"/src/printer/*.cpp "$work/$side"/src/diag/*.cpp \
      -Wl,--as-needed -lcups -lm -o "$work/$side/corpus"
}

build other "$other"
build this "$here"
"$work/other/corpus" $extra > "$work/other.txt"
"$work/this/corpus" $extra > "$work/this.txt"
cases=$(grep -c ' result=' "$work/this.txt")
if cmp -s "$work/other.txt" "$work/this.txt"; then
  echo "identical: $cases cases ($(sha256sum < "$work/this.txt" | cut -c1-16))"
else
  diff "$work/other.txt" "$work/this.txt" | head -40
  echo "DIFFERENT"
  exit 1
fi
