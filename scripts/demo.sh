#!/usr/bin/env bash
# The main job, on a fresh Debian 12 machine as root: installs what it needs,
# builds CorLog.dll and corlog (Windows x64 and Linux), then shows a product's
# whole life in the install log under a throwaway Wine prefix: the sample NSIS
# installer records it, corlog.exe shows and answers what the log holds, the
# sample's uninstaller has corlog.exe uninstall remove it and its record (a
# second product keeps the one file it shares), and corlog.exe answers again.
# Each build step prints one line; their full output goes to the log file
# named at the start. The prefix is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=$PWD/build/demo.log
: >"$log"
echo "corlog demo: the build's full output goes to $log"

# One line per step; on failure the end of the log as well.
step() {
  local title=$1
  shift
  printf '%-68s' "$title ..."
  if "$@" >>"$log" 2>&1; then
    echo " done"
  else
    echo " FAILED"
    echo "--- the end of $log:"
    tail -n 30 "$log"
    exit 1
  fi
}
build() { cmake --preset "$1" && cmake --build --preset "$1"; }

step "Installing the build's packages (scripts/install-deps.sh)" ./scripts/install-deps.sh
step "Building for Linux (build/host)" build host
step "Building for Windows x64 (build/windows)" build windows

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
# The uninstaller runs in place (so that it ends when it is done) only with
# "_?=" unquoted at the end of its command line: the folder goes in pieces
# that Wine joins with blanks.
uninstall() {
  cmake/wine-run.sh 'C:\Program Files\Sample Printer\uninstall.exe' /S '_?=C:\Program' 'Files\Sample' 'Printer'
}

step "Installing Sample Printer silently under Wine" \
  examples/nsis/run-sample.sh build/windows/bin/CorLog.dll build/windows/bin/corlog.exe "$work"

echo
echo "=== 1. Installed. What the log holds, and the answers"
run show
run list
run installed "Sample Printer"
run drivers --brand Corvane
run owner 'C:\Program Files\Sample Printer\readme.txt'
run verify "Sample Printer"

# A second product that shares one file with the first: both record it.
drive=$CORLOG_WINEPREFIX/drive_c
shared='C:\Program Files\Common Files\Sample\sampleui.dll'
mkdir -p "$drive/Program Files/Common Files/Sample"
echo "shared by the Sample products" >"$drive/Program Files/Common Files/Sample/sampleui.dll"
echo
echo "=== 2. A second product, Sample Scanner, shares one file with Sample Printer"
run add-file "Sample Printer" "$shared"
# Its batch-file installer records all its items in one call, from a list:
# TYPE, COMPONENT, ITEM and BRAND, separated by tabs.
printf 'component\tInstall\tSample Scanner\tCorvane\nfile\tSample Scanner\t%s\ndirectory\tSample Scanner\t%s\n' \
  "$shared" 'C:\Program Files\Common Files\Sample' >"$drive/sample-scanner.txt"
echo
echo "\$ cat C:\\sample-scanner.txt"
tr '\t' ' ' <"$drive/sample-scanner.txt"
run record --from 'C:\sample-scanner.txt'
run owner "$shared"

echo
echo "=== 3. What uninstalling Sample Printer would do (nothing is changed)"
run uninstall "Sample Printer" --dry-run

echo
step "Uninstalling Sample Printer (its uninstaller runs corlog uninstall)" uninstall

# Whether a thing of the machine is still there, as a line.
there() {
  if [ ! -e "$2" ]; then
    echo "gone: $1"
  elif cmake/wine-run.sh reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
      /v PendingFileRenameOperations 2>/dev/null | grep -qF "${1#C:\\}"; then
    echo "goes at the next start of Windows (in use by the running uninstaller): $1"
  else
    echo "still there: $1"
  fi
}
key_there() {
  if cmake/wine-run.sh reg query "$1" >/dev/null 2>&1; then echo "still there: $1"; else echo "gone: $1"; fi
}
echo
echo "=== 4. Uninstalled. What is left on the machine, and the answers now"
there 'C:\Program Files\Sample Printer\readme.txt' "$drive/Program Files/Sample Printer/readme.txt"
there 'C:\Program Files\Sample Printer' "$drive/Program Files/Sample Printer"
there 'Start menu: Sample Printer\Read Me.lnk' \
  "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Sample Printer/Read Me.lnk"
there 'Start menu: Sample Printer' "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Sample Printer"
key_there 'HKLM\Software\Sample Printer'
key_there 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample Printer'
there "$shared (Sample Scanner's too)" "$drive/Program Files/Common Files/Sample/sampleui.dll"
run installed "Sample Printer"
run installed "Sample Scanner"
run owner "$shared"
run drivers --brand Corvane
run list
echo
echo "Done. The same tool runs natively on a simulated machine: build/host/bin/corlog --help"
