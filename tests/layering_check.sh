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
)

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
if [ "$bad" -eq 0 ]; then echo "layering: every folder keeps to its includes"; fi
exit "$bad"
