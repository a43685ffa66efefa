#!/bin/sh
# Checks CorLog.dll as shipped: it exports exactly the documented names,
# undecorated, at their ordinals, and imports from nothing but system DLLs.
set -u
dll=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
[ -x "$objdump" ] || objdump=x86_64-w64-mingw32-objdump
dump=$("$objdump" -p "$dll") || { echo "cannot read $dll"; exit 1; }
status=0

# NAME@ORDINAL: the 18 exports keep the ordinals they shipped with; the wide
# forms follow them.
expected="AddAnyItem@1 AddDirectory@2 AddDriverName@3 AddDriverNameEx@4 AddFile@5 AddRegistry@6
AddWholeRegistryKey@7 CorLogFree@8 DetectLogFile@9 FindLogFile@10 GetAllDriverNames@11 GetAllDriverNamesEx@12
GetDllVersion@13 GetItemStatus@14 GetLogFile@15 IsInstalled@16 SetItemStatus@17 SetLogFile@18
AddFileW@19 AddDirectoryW@20 AddRegistryW@21 AddWholeRegistryKeyW@22 AddAnyItemW@23 AddDriverNameW@24
AddDriverNameExW@25 IsInstalledW@26 GetAllDriverNamesW@27 GetAllDriverNamesExW@28"
# The name table gives each name with its index into the address table;
# the ordinal is that index plus the ordinal base.
base=$(printf '%s\n' "$dump" | sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\).*/\1/p' | head -n 1)
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\([^[:space:]]*\).*/\2 \1/p' |
          while read -r name index; do echo "$name@$((index + ${base:-1}))"; done | sort | tr '\n' ' ')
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
