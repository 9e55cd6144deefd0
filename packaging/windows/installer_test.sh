#!/usr/bin/env bash
# The installer installs and uninstalls silently under Wine: the program, its version 1.1 and
# icon, the Start menu entries and the uninstaller come and go. Run by tests/windows/run.sh,
# which makes the Wine prefix. Usage: installer_test.sh SETUP.EXE
set -euo pipefail
setup=$1
wine=/usr/lib/wine/wine64
drive="$WINEPREFIX/drive_c"
target="$drive/VantrelTest" # /D= and _?= take no quotes, so no space
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel"
fail() { echo "installer: $*" >&2; exit 1; }

rm -rf "$target"
"$wine" "$setup" /S '/D=C:\VantrelTest'
[ -f "$target/vantrel-cli.exe" ] || fail "vantrel-cli.exe not installed"
[ -f "$target/vantrel.exe" ] || fail "vantrel.exe not installed"
[ -f "$target/uninstall.exe" ] || fail "no uninstaller"
[ -f "$menu/Vantrel.lnk" ] || fail "no Start menu entry for the window"
[ -f "$menu/Vantrel (command line).lnk" ] || fail "no Start menu entry for the command line"
[ -f "$menu/Uninstall Vantrel.lnk" ] || fail "no Start menu entry for the uninstaller"
"$wine" "$target/vantrel-cli.exe" --help | grep -q 'Exit codes' || fail "the installed program does not run"
for program in vantrel-cli vantrel; do
  wrestool -x --raw -t 16 "$target/$program.exe" | tr -d '\0' | grep -q 'ProductVersion1.1' || fail "$program: no version 1.1"
  wrestool -l -t 14 "$target/$program.exe" | grep -q 'icon' || fail "$program: no icon"
done
wrestool -x --raw -t 24 "$target/vantrel.exe" | grep -q 'Common-Controls' || fail "vantrel.exe: no common controls manifest"
echo "installed: $(ls "$target" | tr '\n' ' ')"

# _?= runs the uninstaller where it is, so that the call waits for it; it then leaves only itself.
"$wine" "$target/uninstall.exe" /S '_?=C:\VantrelTest'
[ ! -e "$target/vantrel-cli.exe" ] || fail "vantrel-cli.exe left after uninstalling"
[ ! -e "$target/vantrel.exe" ] || fail "vantrel.exe left after uninstalling"
[ ! -e "$menu" ] || fail "Start menu entries left after uninstalling"
rm -f "$target/uninstall.exe"
rmdir "$target"
echo "uninstalled"
