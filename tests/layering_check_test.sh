#!/usr/bin/env bash
# The layering check against small source trees: one that keeps to every
# rule passes; each fault planted in a copy of it is found and named.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/rv-layering-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A clean tree: a PAPPL-free header of the application that includes another
# PAPPL-free one, a PAPPL job that includes both, the model table's
# resolution, and the scaler from the image library.
clean() {  # clean DIR
  local d=$1
  mkdir -p "$d/src/printer_app" "$d/src/image" "$d/src/engine" "$d/src/printer"
  printf '#pragma once\n#include "printer_app/input_limits.h"\n#include "image/scale.h"\n' > "$d/src/printer_app/raster_page.h"
  printf '#pragma once\n#include "printer/models.h"\nstruct InputLimits { int resolution; };  // 203 dpi in a comment\n' \
    > "$d/src/printer_app/input_limits.h"
  printf '#include <pappl/pappl.h>\n#include "printer_app/raster_page.h"\n#include "engine/receipt_job.h"\nint dpi(const PrinterModel& m) { return m.resolution; }\n' \
    > "$d/src/printer_app/raster_job.cpp"
  printf '#pragma once\n' > "$d/src/image/scale.h"
}

fails=0
check() {  # check NAME EXPECTED_STATUS EXPECTED_TEXT (tree in $work/NAME)
  local name=$1 want=$2 text=$3 out status=0
  out=$(bash "$here/layering_check.sh" "$work/$name" 2>&1) || status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: status $status (expected $want), output:"
    echo "$out"
    fails=1
  else
    echo "ok   $name"
  fi
}

clean "$work/clean"
check clean 0 "every folder keeps to its includes"

# name | file (under src/) | line added | text the check must print
plants=(
  'pure header through a PAPPL job|printer_app/raster_page.h|#include "printer_app/raster_job.h"|raster_page.h:4:#include "printer_app/raster_job.h"'
  'pure file with PAPPL|printer_app/input_limits.h|#include <pappl/pappl.h>|input_limits.h:4:#include <pappl/pappl.h>'
  'resolution written in the application|printer_app/raster_job.cpp|constexpr int kDpi = 203;|src/printer_app/raster_job.cpp:5:constexpr int kDpi = 203;'
  'roll length written in the application|printer_app/raster_job.cpp|int roll = 300000;|raster_job.cpp:5:int roll = 300000;'
  'a binarizer called by the application|printer_app/raster_job.cpp|#include "image/error_diffusion.h"|raster_job.cpp:5:#include "image/error_diffusion.h"'
  'a second scaler in the application|printer_app/raster_job.cpp|class RowScaler {};|raster_job.cpp:5:class RowScaler {};'
  'status answers framed by the application|printer_app/raster_job.cpp|StatusAnswerFramer framer;|raster_job.cpp:5:StatusAnswerFramer framer;'
  'the engine entered past receipt_job.h|printer_app/raster_job.cpp|#include "engine/page_pipeline.h"|raster_job.cpp:5:#include "engine/page_pipeline.h"'
  'PAPPL in the engine|engine/receipt_job.h|#include <pappl/pappl.h>|src/engine/receipt_job.h:1:#include <pappl/pappl.h>'
)
for plant in "${plants[@]}"; do
  IFS='|' read -r name file line text <<<"$plant"
  dir="$work/$name"
  clean "$dir"
  printf '%s\n' "$line" >> "$dir/src/$file"
  check "$name" 1 "$text"
done
exit "$fails"
