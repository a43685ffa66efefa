#!/bin/sh
# Builds the Sample Printer installer with makensis and runs it silently under
# Wine, in the prefix named by CORLOG_WINEPREFIX (made when new), or else in a
# new prefix WORKDIR/prefix. The prefix is kept for the caller, who ends its
# wineserver and removes it.
#   run-sample.sh CorLog.dll corlog.exe WORKDIR
set -eu
if [ $# -ne 3 ]; then
  echo "usage: $0 CorLog.dll corlog.exe WORKDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$3"
# makensis takes relative paths from the script's folder: make them absolute.
dll=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(cd "$3" && pwd)
installer=$work/SamplePrinterSetup.exe
makensis -V2 "-DCORLOG_DLL=$dll" "-DCORLOG_TOOL=$tool" "-DOUTFILE=$installer" "$here/SamplePrinter.nsi"
CORLOG_WINEPREFIX=${CORLOG_WINEPREFIX:-$work/prefix}
export CORLOG_WINEPREFIX
"$here/../../cmake/wine-run.sh" "$installer" /S
