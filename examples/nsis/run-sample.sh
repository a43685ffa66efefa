#!/bin/sh
# Builds the Sample Printer installer with makensis and runs it silently under
# Wine, in the prefix named by CORLOG_WINEPREFIX (made when new), or else in a
# new prefix WORKDIR/prefix. The prefix is kept for the caller, who ends its
# wineserver and removes it.
#   run-sample.sh CorLog.dll WORKDIR
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 CorLog.dll WORKDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$2"
# makensis takes relative paths from the script's folder: make them absolute.
dll=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(cd "$2" && pwd)
installer=$work/SamplePrinterSetup.exe
makensis -V2 "-DCORLOG_DLL=$dll" "-DOUTFILE=$installer" "$here/SamplePrinter.nsi"
CORLOG_WINEPREFIX=${CORLOG_WINEPREFIX:-$work/prefix}
export CORLOG_WINEPREFIX
"$here/../../cmake/wine-run.sh" "$installer" /S
