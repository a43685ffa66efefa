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
# Now and then, on a loaded machine, Wine fails to start the program at all:
# it ends at once, non-zero, having printed nothing. Such a run is tried once
# more (a program that really fails that way fails again). Its output is
# held until it ends, then passed on as it came, each stream to its own.
out=$(mktemp "${TMPDIR:-/tmp}/corlog-wine-out.XXXXXX") || exit 125
err=$(mktemp "${TMPDIR:-/tmp}/corlog-wine-err.XXXXXX") || exit 125
for attempt in 1 2; do
  "$WINE" "$@" >"$out" 2>"$err"
  rc=$?
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 2 ]; then break; fi
  if [ ! -d "$WINEPREFIX/drive_c" ]; then
    "$WINE" wineboot --init >/dev/null 2>&1
    "$WINESERVER" -w
  fi
done
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
if [ -n "$tmp" ]; then
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  rm -rf "$tmp"
fi
exit $rc
