#!/usr/bin/env bash
# Builds and runs the benchmark: the Windows program under Wine, then the
# native program on the stand-in. Under Wine the program and its wineserver
# are pinned to one CPU (the server first), in a throwaway prefix.
#   scripts/bench.sh [--tiny] [--cpu N] [--windows-only|--native-only] [--only TEXT]...
# --only goes to the program: just the groups whose size label holds TEXT.
set -euo pipefail
cd "$(dirname "$0")/.."
args=()
cpu=${BENCH_CPU:-2}
run_windows=1
run_native=1
while [ $# -gt 0 ]; do
  case "$1" in
    --tiny) args+=(--tiny) ;;
    --only) args+=(--only "$2"); shift ;;
    --cpu) cpu=$2; shift ;;
    --windows-only) run_native=0 ;;
    --native-only) run_windows=0 ;;
    *) echo "usage: $0 [--tiny] [--cpu N] [--windows-only|--native-only] [--only TEXT]..." >&2; exit 2 ;;
  esac
  shift
done

jobs=${BENCH_JOBS:-6}
status=0

if [ "$run_windows" = 1 ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs" --target corlog_bench >/dev/null
  WINE=/usr/lib/wine/wine64
  WINESERVER=/usr/lib/wine/wineserver
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/corlog-bench-wine.XXXXXX")
  export WINEPREFIX=$tmp/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  cleanup() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
  # The server first, so that the client finds it on its CPU.
  taskset -c "$cpu" "$WINESERVER" -p2
  echo "=== Windows build under Wine, CPU $cpu ==="
  taskset -c "$cpu" "$WINE" build/windows/bin/corlog_bench.exe "${args[@]}" | tr -d '\r' || status=1
  cleanup
  trap - EXIT
fi

if [ "$run_native" = 1 ]; then
  # An optimised native build of its own; the host presets build for debugging.
  cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORLOG_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench-native -j "$jobs" --target corlog_bench >/dev/null
  echo "=== native build on the stand-in, CPU $cpu ==="
  taskset -c "$cpu" build/bench-native/bin/corlog_bench "${args[@]}" || status=1
fi
exit $status
