#!/usr/bin/env bash
# Fails when a source folder includes a header from a folder above it. The
# folders stand in this order, bottom up; the tools sit on top of them all.
set -euo pipefail
cd "$(dirname "$0")/.."
order=(winapi common diag ini system legacy log exports)
rank() {
  local i
  for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
bad=0
while IFS= read -r hit; do
  file=${hit%%:*}
  folder=$(echo "$file" | cut -d/ -f2)
  included=$(echo "$hit" | sed -n 's/.*#include "\([a-z]*\)\/.*/\1/p')
  [ -n "$included" ] || continue
  from=$(rank "$folder"); to=$(rank "$included")
  if [ "$from" -ge 0 ] && [ "$to" -gt "$from" ]; then
    echo "layer order: $file includes $included/ (above $folder/)"
    bad=1
  fi
done < <(grep -rn '#include "' src --include='*.h' --include='*.cpp')
[ "$bad" = 0 ] && echo "layer order: every folder includes only folders below it"
exit "$bad"
