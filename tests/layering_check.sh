#!/usr/bin/env bash
# Holds the source folders to the layering the README's layout states: each
# rule names a folder and the include paths its files must not use. Prints
# every offending line and exits 1 when there is one.
set -euo pipefail
src="${1:?usage: layering_check.sh SOURCE_DIR}/src"

# folder | extended regex of forbidden #include targets | why
rules=(
  'image|"(printer|engine|filter|printer_app|diag/debug_dump)/|<cups/|<pappl/|the image library reads no settings and needs no CUPS or PAPPL'
  'diag|<cups/|<pappl/|"(filter|printer_app|engine)/|the trace log and dumps need no CUPS header'
  'printer|<cups/|<pappl/|"(filter|printer_app|engine)/|settings, models, status reader and command language are shared by both front ends'
  'engine|<cups/|<pappl/|"(filter|printer_app)/|the engine is entered by both front ends and knows neither'
  'filter|"printer_app/|<pappl/|the filter does not include the printer application'
  'printer_app|"filter/|the printer application does not include the filter'
  'printer_app|"engine/(page_pipeline|print_session)\.h"|the application enters the engine through receipt_job.h, not its inside'
)

# Code the application's folder must not hold itself, because a lower layer
# owns it (comments are not read; Perl regular expressions):
# folder | regex | why
code_rules=(
  'printer_app|\b(203|300000)\b|the resolution and the longest page come from the model table (printer/models.h)'
  'printer_app|\bStatusAnswerFramer\b|status answers are read and paced by printer/status_query.h'
  'printer_app|^\s*#\s*include\s*"image/(?!(binarizer_registry|scale)\.h")|the application reaches the image library only for the method names and the scaler; pictures are worked on by the engine'
  'printer_app|\b(class|struct)\s+(RowScaler|RgbPicture|PagePicture|CollatedCopies|KeptPagesBudget|StatusAnswer)\b|these are defined by the image library, the engine or the printer library'
)

# The application's files that work without PAPPL (the fuzz target and the
# tests use them on their own): they include no PAPPL header and no other
# file of the application, so PAPPL cannot come in through one.
pappl_free=(input_limits raster_page picture_decode document_bytes)

bad=0
for rule in "${rules[@]}"; do
  folder="${rule%%|*}"
  rest="${rule#*|}"
  why="${rest##*|}"
  pattern="${rest%|*}"
  [ -d "$src/$folder" ] || continue
  if hits=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*($pattern)" -r "$src/$folder" --include='*.h' --include='*.cpp'); then
    echo "src/$folder: $why:"
    echo "$hits" | sed "s|^$src/|  src/|"
    bad=1
  fi
done

for rule in "${code_rules[@]}"; do
  folder="${rule%%|*}"
  rest="${rule#*|}"
  why="${rest##*|}"
  pattern="${rest%|*}"
  [ -d "$src/$folder" ] || continue
  hits=""
  while IFS= read -r -d '' file; do
    # Line numbers kept; // comments blanked.
    if found=$(sed 's://.*$::' "$file" | grep -nP -- "$pattern"); then
      hits+=$(echo "$found" | sed "s|^|  ${file#"$src"/}:|")$'\n'
    fi
  done < <(find "$src/$folder" \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
  if [ -n "$hits" ]; then
    echo "src/$folder: $why:"
    printf '%s' "$hits" | sed "s|^  |  src/|"
    bad=1
  fi
done

if [ -d "$src/printer_app" ]; then
  allowed=$(IFS='|'; echo "${pappl_free[*]}")
  hits=""
  for name in "${pappl_free[@]}"; do
    for file in "$src/printer_app/$name.h" "$src/printer_app/$name.cpp"; do
      [ -e "$file" ] || continue
      if found=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*(<pappl/|"printer_app/)' "$file" |
                 grep -vE "\"printer_app/($allowed)\.h\""); then
        hits+=$(echo "$found" | sed "s|^|  src/printer_app/${file##*/}:|")$'\n'
      fi
    done
  done
  if [ -n "$hits" ]; then
    echo "src/printer_app: the files that work without PAPPL include neither PAPPL nor an application file that may:"
    printf '%s' "$hits"
    bad=1
  fi
fi

if [ "$bad" -eq 0 ]; then echo "layering: every folder keeps to its includes and leaves lower layers their code"; fi
exit "$bad"
