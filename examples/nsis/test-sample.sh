#!/bin/sh
# Builds the Sample Printer installer, runs it silently in a throwaway Wine
# prefix, and checks there: the recording log it leaves, byte for byte; that
# its uninstaller asks the log; what corlog answers about it; and that the
# uninstaller (corlog uninstall) removes the product's files, folders,
# registry keys and Start-menu entries, then takes it and its driver out of
# the log.
#   test-sample.sh CorLog.dll corlog.exe WORKDIR
set -u
if [ $# -ne 3 ]; then
  echo "usage: $0 CorLog.dll corlog.exe WORKDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../../cmake/wine-run.sh
dll=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
rm -rf "$3"
mkdir -p "$3"
work=$(cd "$3" && pwd)
CORLOG_WINEPREFIX=$work/prefix
export CORLOG_WINEPREFIX
cleanup() {
  WINEPREFIX=$CORLOG_WINEPREFIX /usr/lib/wine/wineserver -k >/dev/null 2>&1
  WINEPREFIX=$CORLOG_WINEPREFIX /usr/lib/wine/wineserver -w >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
# corlog.exe in the prefix; its console lines end in CR LF.
corlog() {
  "$wine_run" "$tool" "$@" >"$work/out" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
}
expect_file() {  # file expected-text
  if ! cmp -s "$1" "$2"; then
    fail "$3"
    echo "--- expected" >&2; od -c "$2" | head -40 >&2
    echo "--- got" >&2; od -c "$1" | head -40 >&2
  fi
}

sys=$CORLOG_WINEPREFIX/drive_c/windows/system32
app=$CORLOG_WINEPREFIX/drive_c/Program\ Files/Sample\ Printer
start='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Sample Printer'
# The uninstaller runs in place (and so ends when it is done) only when "_?="
# stands unquoted at the end of its command line; Wine quotes an argument that
# holds a blank, so the folder goes as three arguments that Wine joins with
# blanks. It is started by its Windows path.
uninstall() {
  "$wine_run" 'C:\Program Files\Sample Printer\uninstall.exe' /S '_?=C:\Program' 'Files\Sample' 'Printer'
}

# 1. Install: every item recorded in CorFiles.usr, nothing consolidated yet.
if ! "$here/run-sample.sh" "$dll" "$tool" "$work"; then
  fail "the installer did not succeed"
  exit 1
fi
printf '%s\r\n' \
  '[Install]' 'Sample Printer=' '' \
  '[Sample Printer_Files]' \
  'C:\Program Files\Sample Printer\readme.txt=1' \
  'C:\Program Files\Sample Printer\SamplePrinter.ini=1' \
  'C:\Program Files\Sample Printer\uninstall.exe=1' \
  'C:\Program Files\Sample Printer=2' '' \
  '[Sample Printer_Reg]' \
  'HKEY_LOCAL_MACHINE\Software\Sample Printer\InstallDir=1' \
  'HKEY_LOCAL_MACHINE\Software\Sample Printer=2' \
  'HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample Printer=2' '' \
  '[Sample Printer_Start,Corvane_ZuzeDU]' \
  "$start\\Read Me.lnk=1" \
  "$start=2" '' \
  '[DriverList_Special,Corvane_ZuzeDU]' 'Sample Laser 100=1' '' >"$work/expected.usr"
expect_file "$sys/CorFiles.usr" "$work/expected.usr" "CorFiles.usr after the installer"
[ -e "$sys/CorFiles.ulf" ] && fail "the installer consolidated the log"
[ -f "$app/readme.txt" ] || fail "the installer did not install readme.txt"

# 2. The uninstaller removes nothing while the log does not list the product.
mv "$sys/CorFiles.usr" "$work/saved.usr"
uninstall
status=$?
[ "$status" -eq 2 ] || fail "uninstaller without the product in the log: exit $status, expected 2"
[ -f "$app/readme.txt" ] || fail "the uninstaller removed files the log does not list"
rm -f "$sys/CorFiles.ulf"
cp "$work/saved.usr" "$sys/CorFiles.usr"

# 3. The queries: installed consolidates the recording log.
corlog installed "Sample Printer"
[ "$status" -eq 0 ] || fail "corlog installed: exit $status"
printf 'yes\n' >"$work/expected"
expect_file "$work/out.txt" "$work/expected" "corlog installed \"Sample Printer\""
[ -e "$sys/CorFiles.usr" ] && fail "corlog installed left CorFiles.usr"
[ -e "$sys/CorFiles.ulf" ] || fail "corlog installed wrote no CorFiles.ulf"
corlog installed "Other Product"
[ "$status" -eq 1 ] || fail "corlog installed \"Other Product\": exit $status, expected 1"
printf 'no\n' >"$work/expected"
expect_file "$work/out.txt" "$work/expected" "corlog installed \"Other Product\""
corlog drivers --brand Corvane
[ "$status" -eq 0 ] || fail "corlog drivers: exit $status"
printf 'Sample Laser 100\n' >"$work/expected"
expect_file "$work/out.txt" "$work/expected" "corlog drivers --brand Corvane"
corlog drivers --brand OEM
: >"$work/expected"
expect_file "$work/out.txt" "$work/expected" "corlog drivers --brand OEM"
corlog show --json
if ! python3 - "$work/out.txt" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
product = [c for c in doc["tree"]["children"] if c["name"] == "Sample Printer"]
assert product, "Sample Printer is not below Install"
groups = {g["brand"]: g for g in product[0]["items"]}
assert "C:\\Program Files\\Sample Printer\\readme.txt" in groups[""]["files"]
assert groups["Corvane"]["startLinks"], "no Start-menu link"
assert groups["Corvane"]["qualifier"] == "Corvane_ZuzeDU"
assert doc["drivers"][0]["driverList"] == ["Sample Laser 100"]
PY
then
  fail "corlog show --json"
fi

corlog verify "Sample Printer"
[ "$status" -eq 0 ] || fail "corlog verify after the install: exit $status"

# 4. The uninstaller finds the product in the log and has corlog uninstall
# remove what it recorded: files, folder, registry keys, Start-menu entries.
uninstall
status=$?
[ "$status" -eq 0 ] || fail "uninstaller: exit $status, expected 0"
for left in "$app/readme.txt" "$app/SamplePrinter.ini"; do
  [ -e "$left" ] && fail "the uninstaller left $left"
done
# The uninstaller runs in place, from uninstall.exe: that file, and then its
# folder, are in use, and go at the next start of Windows.
"$wine_run" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
  >"$work/pending" 2>&1
for left in 'Sample Printer\uninstall.exe' 'Program Files\Sample Printer'; do
  if [ -e "$app" ] && ! grep -qF "$left" "$work/pending"; then
    fail "the uninstaller neither removed nor scheduled $left"
  fi
done
startdir=$CORLOG_WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Sample\ Printer
[ -e "$startdir/Read Me.lnk" ] && fail "the uninstaller left the Start-menu link"
[ -e "$startdir" ] && fail "the uninstaller left the Start-menu folder"
[ -d "$CORLOG_WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" ] ||
  fail "the uninstaller removed the Start menu's Programs folder"
for key in 'HKLM\Software\Sample Printer' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sample Printer'; do
  if "$wine_run" reg query "$key" >/dev/null 2>&1; then
    fail "the uninstaller left the registry key $key"
  fi
done
corlog installed "Sample Printer"
[ "$status" -eq 1 ] || fail "corlog installed after the uninstaller: exit $status, expected 1"
printf 'no\n' >"$work/expected"
expect_file "$work/out.txt" "$work/expected" "corlog installed \"Sample Printer\" after the uninstaller"
corlog drivers --brand Corvane
: >"$work/expected"
expect_file "$work/out.txt" "$work/expected" "corlog drivers --brand Corvane after the uninstaller"
corlog owner 'C:\Program Files\Sample Printer\readme.txt'
[ "$status" -eq 1 ] || fail "corlog owner after the uninstaller: exit $status, expected 1"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "sample installer: all checks passed"
