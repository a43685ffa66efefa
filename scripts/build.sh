#!/usr/bin/env bash
# The main job: installs what the build needs, builds CorLog.dll for Windows x64
# and the native library and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
for preset in host windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
echo "Built: build/windows (Windows x64) and build/host (Linux)"
