#!/usr/bin/env bash
# Runs every test: natively, natively under AddressSanitizer and UBSan, and as
# Windows programs under Wine. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-layers.sh
status=0
for preset in host host-asan windows; do
  echo "=== $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" || status=1
done
# A short fuzzing run, so that the fuzz targets keep building and finding
# nothing: the three targets at once, 20 seconds each.
echo "=== fuzz ==="
./scripts/fuzz.sh 20 || status=1
exit $status
