#!/bin/sh
# Runs one Windows program under Wine in a fresh, throwaway prefix and removes
# the prefix afterwards. Used as the cross-compiling emulator by ctest.
# A caller that wants to keep a prefix across runs sets CORLOG_WINEPREFIX.
set -u
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
if [ -n "${CORLOG_WINEPREFIX:-}" ]; then
  WINEPREFIX=$CORLOG_WINEPREFIX
  tmp=""
else
  tmp=$(mktemp -d "${TMPDIR:-/tmp}/corlog-wine.XXXXXX") || exit 125
  WINEPREFIX=$tmp/prefix
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml="}
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  "$WINE" wineboot --init >/dev/null 2>&1
  "$WINESERVER" -w
fi
"$WINE" "$@"
rc=$?
if [ -n "$tmp" ]; then
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  rm -rf "$tmp"
fi
exit $rc
