#!/bin/sh
# Checks CorLog.dll as shipped: it exports exactly the documented names,
# undecorated, and imports from nothing but system DLLs.
set -u
dll=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
[ -x "$objdump" ] || objdump=x86_64-w64-mingw32-objdump
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
status=0

expected="AddAnyItem AddDirectory AddDriverName AddDriverNameEx AddFile AddRegistry AddWholeRegistryKey
CorLogFree DetectLogFile FindLogFile GetAllDriverNames GetAllDriverNamesEx GetDllVersion GetItemStatus
GetLogFile IsInstalled SetItemStatus SetLogFile"
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*/\1/p' | sort | tr '\n' ' ')
want=$(printf '%s\n' $expected | sort | tr '\n' ' ')
if [ "$exports" != "$want" ]; then
  echo "exports differ:"; echo " got:  $exports"; echo " want: $want"; status=1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p' | tr 'A-Z' 'a-z' | sort -u)
for name in $imports; do
  case "$name" in
    kernel32.dll|advapi32.dll|user32.dll|winspool.drv|msvcrt.dll|ntdll.dll|api-ms-win-*) ;;
    *) echo "unexpected import: $name"; status=1 ;;
  esac
done
[ $status -eq 0 ] && echo "CorLog.dll: $(echo $want | wc -w) exports, imports: $(echo $imports)"
exit $status
