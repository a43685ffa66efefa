#!/usr/bin/env bash
# The main job, on a fresh Debian 12 machine as root: installs what it needs,
# builds CorLog.dll and corlog (Windows x64 and Linux), builds the sample NSIS
# installer and runs it silently under a throwaway Wine prefix, then prints
# what the install log holds (corlog show) and the answers of the queries,
# asked with corlog.exe in the same prefix. The prefix is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/corlog-demo.XXXXXX")
export CORLOG_WINEPREFIX=$work/prefix
cleanup() {
  WINEPREFIX=$CORLOG_WINEPREFIX /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$CORLOG_WINEPREFIX /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# corlog.exe in the demo's prefix, its CR LF line ends shown as Linux ones.
corlog() {
  cmake/wine-run.sh build/windows/bin/corlog.exe "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
run() {
  local shown="" arg
  for arg in "$@"; do
    case $arg in *" "*) shown+=" \"$arg\"" ;; *) shown+=" $arg" ;; esac
  done
  echo
  echo "\$ corlog$shown"
  corlog "$@" || echo "(exit status $?)"
}

echo
echo "=== The sample installer (examples/nsis/SamplePrinter.nsi), run silently under Wine"
examples/nsis/run-sample.sh build/windows/bin/CorLog.dll "$work"
echo "Installed. The recording log it left, C:\\windows\\system32\\CorFiles.usr:"
tr -d '\r' <"$CORLOG_WINEPREFIX/drive_c/windows/system32/CorFiles.usr"

echo "=== What the log holds, and the queries"
run show
run installed "Sample Printer"
run installed "Other Product"
run drivers --brand Corvane
echo
echo "Done. The same tool runs natively on a simulated machine: build/host/bin/corlog --help"
