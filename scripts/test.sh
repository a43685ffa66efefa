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
# The benchmark at its tiny size, as a smoke test: it must run and find every
# file it leaves as the work must leave it; no time is asserted.
echo "=== benchmark smoke run ==="
build/host/bin/corlog_bench --tiny >/dev/null || { echo "native benchmark smoke run failed"; status=1; }
cmake/wine-run.sh build/windows/bin/corlog_bench.exe --tiny >/dev/null || { echo "Windows benchmark smoke run failed"; status=1; }
# A short fuzzing run, so that the fuzz targets keep building and finding
# nothing: the three targets at once, 20 seconds each.
echo "=== fuzz ==="
./scripts/fuzz.sh 20 || status=1
exit $status
