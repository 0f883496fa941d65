#!/usr/bin/env bash
# The private scheduler's start must fail, loudly, when no scheduler comes up:
# `lpstat -r` itself exits 0 even then. A stand-in cupsd that exits at once
# must make cupsd_start return non-zero with its output.
#   private_cupsd_test.sh FILTER_BINARY
# Exits 77 (skipped) where the private scheduler cannot run: not root, or
# CUPS missing.
set -uo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
FILTER="$1"
if [ "$(id -u)" -ne 0 ] || ! command -v lpstat >/dev/null || ! command -v cups-config >/dev/null; then
  echo "SKIP: needs root and the CUPS client"
  exit 77
fi
# shellcheck source=private_cupsd.sh
source "$HERE/private_cupsd.sh"

STUB="$(mktemp -d /tmp/rv-cupsd-stub.XXXXXX)"
trap 'cupsd_stop; rm -rf "$STUB"' EXIT
printf '#!/bin/sh\necho "stand-in cupsd: not starting" >&2\nexit 1\n' > "$STUB/cupsd"
chmod 755 "$STUB/cupsd"

status=0
out="$(PATH="$STUB:$PATH" CUPSD_START_SECONDS=30 cupsd_start "$FILTER" 2>&1)" && status=0 || status=$?
echo "$out"
if [ "$status" -eq 0 ]; then
  echo "FAIL: cupsd_start reported a scheduler that never ran"
  exit 1
fi
if ! grep -q 'stand-in cupsd: not starting' <<< "$out"; then
  echo "FAIL: cupsd_start did not show the scheduler's own output"
  exit 1
fi
echo "ok: cupsd_start failed with status $status and showed why"
