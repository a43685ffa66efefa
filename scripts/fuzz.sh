#!/usr/bin/env bash
# Builds the fuzz targets and runs all three at once, each for SECONDS
# (default 60). Further arguments go to every target, for example
# "-workers=4 -jobs=4" for four processes per target. Fails on any finding.
#
#   corpus (grows):  build/fuzz/corpus/<target>, seeded from fuzz/corpus/<target>
#   findings:        build/fuzz/findings/<target>/ (crash-*, leak-*, timeout-*, oom-*)
#   logs:            build/fuzz/logs/<target>/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds="${1:-60}"
[ $# -gt 0 ] && shift
case "$seconds" in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [libFuzzer flags...]" >&2; exit 2 ;; esac

./scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 6

out=$root/build/fuzz
targets=(IniReader Query LegacyReader)
# Each target process lays out its simulated machine in a temporary folder:
# in memory where that is possible, and all of it removed afterwards.
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch="${TMPDIR:-/tmp}"
machines=$(mktemp -d "$scratch/corlog-fuzz.XXXXXX")
trap 'rm -rf "$machines"' EXIT

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$out/corpus/$target" "$out/findings/$target" "$out/logs/$target"
  rm -f "$out/logs/$target"/*.log
  (
    cd "$out/logs/$target"
    TMPDIR=$machines exec "$out/bin/fuzz_$target" -max_total_time="$seconds" -timeout=60 \
      -dict="$root/fuzz/ini.dict" -artifact_prefix="$out/findings/$target/" -print_final_stats=1 "$@" \
      "$out/corpus/$target" "$root/fuzz/corpus/$target" >run.log 2>&1
  ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  result=0
  wait "${pids[$i]}" || result=$?
  # With -jobs every job writes a log of its own, which run.log then repeats.
  logs=("$out/logs/$target"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$out/logs/$target/run.log")
  executions=$(cat "${logs[@]}" | sed -n 's/^stat::number_of_executed_units: *//p' |
    awk '{ sum += $1 } END { print sum + 0 }')
  if [ "$result" -ne 0 ]; then
    status=1
    echo "fuzz_$target: FINDING after $executions executions (exit status $result)"
    grep -h -E "CorLog fuzz check failed|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|Test unit written" \
      "${logs[@]}" | awk '!seen[$0]++' | head -n 20 | sed 's/^/  /'
  else
    echo "fuzz_$target: $executions executions in ${seconds} s, no finding"
  fi
done
exit $status
