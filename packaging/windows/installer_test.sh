#!/usr/bin/env bash
# The installer and the Windows Installer package install and uninstall silently under Wine:
# the programs (version 1.1, the icon in its sizes), the Start menu entries (the command line's
# opening in the user's own folder), the uninstall entry with its publisher, size, place and
# icon; the viewer as what opens .dbx files (made their default only where no other program
# claims them, and another program's claim left as it was); a second install replaces the
# first in place; a per-user install needs no administrator and writes only the user's
# classes; uninstalling removes all of it, the folders it made, and no folder it did not
# make. Both installers are one product: the setup takes the place of the package's install, the
# package refuses to install beside the setup's, and removing one never removes the other's
# files; neither replaces nor removes the programs while one of them runs (the viewer here, on
# an X server of the test's own). Run by tests/windows/run.sh, which makes the Wine prefix.
# Usage: installer_test.sh SETUP.EXE PACKAGE.MSI [CASE...], the cases being the functions
# named at the end (all of them by default).
set -euo pipefail
setup=$1
msi=$2
wine=/usr/lib/wine/wine64
drive="$WINEPREFIX/drive_c"
fail() { echo "installer: $*" >&2; exit 1; }

# A Windows path (C:\...) as a path here.
here() {
  local path=${1//\\//}
  echo "$drive/${path#[Cc]:/}"
}
windows_variable() { "$wine" cmd /c "echo %$1%" </dev/null | tr -d '\r'; }
profile=$(here "$(windows_variable USERPROFILE)")
local_app_data=$(here "$(windows_variable LOCALAPPDATA)")
all_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantrel"
user_menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vantrel"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The value NAME of registry key KEY, or nothing when there is none.
registry() {
  "$wine" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { sub(/^ *[^ ]+ +[^ ]+ +/, ""); print }'
}
has_key() { "$wine" reg query "$1" </dev/null >/dev/null 2>&1; }
has_value() { "$wine" reg query "$1" /v "$2" </dev/null >/dev/null 2>&1; }
# The default value of KEY: nothing when it has none (reg says "(value not set)"), or no such key.
default_value() {
  "$wine" reg query "$1" /ve </dev/null 2>/dev/null | tr -d '\r' |
    awk '$1 == "(Default)" { sub(/^ *[^ ]+ +[^ ]+ */, ""); if ($0 != "(value not set)") print }'
}

# The uninstaller copies itself away and returns at once; its copy does the work, and removes
# the uninstall entry KEY last. run_uninstaller KEY UNINSTALLER ARGUMENTS...
run_uninstaller() {
  local key=$1 waited=0
  shift
  "$wine" "$@" </dev/null
  while has_key "$key"; do
    sleep 1
    waited=$((waited + 1))
    [ $waited -lt 120 ] || fail "the uninstaller did not end"
  done
  while pgrep -f 'Un_A\.exe' >/dev/null && [ $waited -lt 120 ]; do
    sleep 1
    waited=$((waited + 1))
  done
}

check_programs() { # FOLDER
  local folder=$1
  [ -f "$folder/vantrel-cli.exe" ] || fail "vantrel-cli.exe not installed in $folder"
  [ -f "$folder/vantrel.exe" ] || fail "vantrel.exe not installed in $folder"
  "$wine" "$folder/vantrel-cli.exe" --help </dev/null | grep -q 'Exit codes' || fail "the installed program does not run"
  [ -f "$folder/vantrel-view.exe" ] || fail "vantrel-view.exe not installed in $folder"
  [ "$("$wine" "$folder/vantrel-view.exe" --version </dev/null | tr -d '\r')" = "vantrel-view 1.1.0" ] ||
    fail "the installed viewer does not tell its version"
  for program in vantrel-cli vantrel vantrel-view; do
    wrestool -x --raw -t 16 "$folder/$program.exe" | tr -d '\0' | grep -q 'ProductVersion1.1' || fail "$program: no version 1.1"
    # icotool reads the PNG of the largest size only from a file it can seek in.
    local sizes icon
    icon=$(mktemp --suffix=.ico)
    wrestool -x -t 14 -n 1 -o "$icon" "$folder/$program.exe" # the first icon is the program's
    sizes=$(icotool -l "$icon" | grep -Eo 'width=[0-9]+' | cut -d= -f2 | sort -n | tr '\n' ' ')
    rm -f "$icon"
    [ "$sizes" = "16 24 32 48 256 " ] || fail "$program: its icon has the sizes $sizes"
  done
  wrestool -x --raw -t 24 "$folder/vantrel.exe" | grep -q 'Common-Controls' || fail "vantrel.exe: no common controls manifest"
}

# The names in a folder, in the order of their bytes, on one line.
listed() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '; }

# check_menu MENU_FOLDER PROGRAM_FOLDER_AS_WINDOWS_PATH [working]: the entries are there, and
# the command line's console goes to the user's own folder (with "working": its working folder
# is that too, and the window and the viewer start in the user's Documents) and finds
# vantrel-cli by name.
check_menu() {
  local menu=$1 folder=$2 working=${3:-}
  [ -f "$menu/Vantrel.lnk" ] || fail "no Start menu entry for the window in $menu"
  [ -f "$menu/Vantrel (command line).lnk" ] || fail "no Start menu entry for the command line in $menu"
  [ -f "$menu/Vantrel Viewer.lnk" ] || fail "no Start menu entry for the viewer in $menu"
  local viewer_link
  viewer_link=$(strings -a "$menu/Vantrel Viewer.lnk")
  grep -qxF "${folder%\\}\\vantrel-view.exe" <<<"$viewer_link" ||
    fail "the viewer's Start menu entry does not start ${folder%\\}\\vantrel-view.exe: $viewer_link"
  # The link's strings in UTF-16: its arguments, working folder and icon.
  local strings
  strings=$(strings -el "$menu/Vantrel (command line).lnk")
  grep -qF '/k "cd /d "%USERPROFILE%" & ' <<<"$strings" || fail "the command line's console does not go to the user's folder: $strings"
  if [ -n "$working" ]; then
    grep -qxF '%USERPROFILE%' <<<"$strings" || fail "the command line's entry does not start in the user's folder: $strings"
    # The window's and the viewer's open dialogs start in the user's Documents.
    local entry
    for entry in "Vantrel.lnk" "Vantrel Viewer.lnk"; do
      grep -qxF '%USERPROFILE%\Documents' <<<"$(strings -el "$menu/$entry")" ||
        fail "$entry does not start in the user's Documents: $(strings -el "$menu/$entry")"
    done
  fi
  grep -qF "PATH=$folder;" <<<"$strings" || fail "the command line's entry does not find vantrel-cli in $folder: $strings"
}

check_uninstall_entry() { # KEY DISPLAY_NAME FOLDER_AS_WINDOWS_PATH
  local key=$1 name=$2 folder=$3
  [ "$(registry "$key" DisplayName)" = "$name" ] || fail "$key: DisplayName is not $name"
  [ "$(registry "$key" Publisher)" = "The Vantrel project" ] || fail "$key: no Publisher"
  local size
  size=$(registry "$key" EstimatedSize)
  if [[ ! $size =~ ^0x[0-9a-fA-F]+$ ]] || [ $((size)) -le 100 ]; then
    fail "$key: EstimatedSize is \"$size\""
  fi
  local location
  location=$(registry "$key" InstallLocation)
  [ "${location%\\}" = "$folder" ] || fail "$key: InstallLocation is \"$location\", not $folder"
  [[ $(registry "$key" DisplayIcon) == "$folder\\vantrel.exe"* ]] || fail "$key: DisplayIcon is not vantrel.exe"
}

# The type of .dbx files in the classes CLASSES (HKLM\Software\Classes for all users,
# HKCU\Software\Classes for the user): check_type CLASSES FOLDER_AS_WINDOWS_PATH DEFAULT: the
# ProgID Vantrel.Mailbox opens a file with the viewer in FOLDER and shows its icon, .dbx offers
# it under "Open with", and .dbx's default is DEFAULT (empty: none).
check_type() {
  local classes=$1 folder=$2 default=$3 command
  command=$(default_value "$classes\Vantrel.Mailbox\shell\open\command")
  [ "$command" = "\"$folder\vantrel-view.exe\" \"%1\"" ] || fail "$classes\Vantrel.Mailbox opens files with: $command"
  [ "$(default_value "$classes\Vantrel.Mailbox\DefaultIcon")" = "$folder\vantrel-view.exe,0" ] ||
    fail "$classes\Vantrel.Mailbox has not the viewer's icon"
  has_value "$classes\.dbx\OpenWithProgids" Vantrel.Mailbox || fail "$classes\.dbx does not offer Vantrel.Mailbox to open with"
  [ "$(default_value "$classes\.dbx")" = "$default" ] ||
    fail "$classes\.dbx opens with \"$(default_value "$classes\.dbx")\", not \"$default\""
}
# Nothing of the type is left in CLASSES: no ProgID, no name under OpenWithProgids, and .dbx's
# default not ours.
check_no_type() { # CLASSES
  ! has_key "$1\Vantrel.Mailbox" || fail "$1\Vantrel.Mailbox is left"
  ! has_value "$1\.dbx\OpenWithProgids" Vantrel.Mailbox || fail "$1\.dbx still offers Vantrel.Mailbox"
  [ "$(default_value "$1\.dbx")" != Vantrel.Mailbox ] || fail "$1\.dbx still opens with Vantrel.Mailbox"
}
# Another program's claim on .dbx, in CLASSES, with a name of its own under OpenWithProgids.
claim_for_other() { # CLASSES
  "$wine" reg add "$1\.dbx" /ve /d OtherMail.Mailbox /f </dev/null >/dev/null 2>&1
  "$wine" reg add "$1\.dbx\OpenWithProgids" /v OtherMail.Mailbox /t REG_NONE /f </dev/null >/dev/null 2>&1
  "$wine" reg add "$1\OtherMail.Mailbox\shell\open\command" /ve /d '"C:\OtherMail\mail.exe" "%1"' /f </dev/null >/dev/null 2>&1
}
# That claim is as it was, and goes.
check_and_remove_other() { # CLASSES
  [ "$(default_value "$1\.dbx")" = OtherMail.Mailbox ] || fail "$1\.dbx no longer opens with the other program"
  has_value "$1\.dbx\OpenWithProgids" OtherMail.Mailbox || fail "$1\.dbx no longer offers the other program"
  has_key "$1\OtherMail.Mailbox\shell\open\command" || fail "the other program's ProgID is gone"
  "$wine" reg delete "$1\.dbx" /f </dev/null >/dev/null 2>&1
  "$wine" reg delete "$1\OtherMail.Mailbox" /f </dev/null >/dev/null 2>&1
}
classes_all='HKLM\Software\Classes'
classes_user='HKCU\Software\Classes'
msi_windows="Z:${msi//\//\\}"
program_folder="$drive/Program Files/Vantrel"
program_folder_windows='C:\Program Files\Vantrel'

# Every uninstall entry of Vantrel, for all users and for the user, one a line: the setup's
# (the key Vantrel) and the package's (its product code).
vantrel_entries() {
  local root key keys
  for root in HKLM HKCU; do
    keys=$("$wine" reg query "$root\\$uninstall_key" </dev/null 2>/dev/null | tr -d '\r' | grep -F '\Uninstall\') || true
    while read -r key; do
      [ -z "$key" ] || [[ $(registry "$key" DisplayName) != Vantrel* ]] || echo "$key"
    done <<<"$keys"
  done
}
setup_entry="HKEY_LOCAL_MACHINE\\$uninstall_key\\Vantrel"

# The text of a log, whether written in UTF-16 or in bytes.
log_text() { tr -d '\0\r' <"$1"; }

# Nothing of either installer is left: no entry, no program, no Start menu entry, no type.
check_nothing_left() {
  [ -z "$(vantrel_entries)" ] || fail "uninstall entries left: $(vantrel_entries)"
  [ ! -e "$program_folder" ] || fail "$program_folder left: $(ls -A "$program_folder")"
  [ ! -e "$all_menu" ] || fail "Start menu entries for all users left"
  [ ! -e "$user_menu" ] || fail "Start menu entries for the user left"
  ! has_key 'HKLM\Software\Vantrel' || fail "Software\\Vantrel is left"
  check_no_type "$classes_all"
}

# 1. to 4.: the setup alone.
setup_alone() {
  # 1. For all users, into a folder whose parent does not exist either; no program claims .dbx.
  target_windows='C:\Programas\Vantrel' # /D= takes no quotes, so no space
  target=$(here "$target_windows")
  rm -rf "$drive/Programas"
  "$wine" "$setup" /S /AllUsers "/D=$target_windows" </dev/null
  check_programs "$target"
  [ -f "$target/uninstall.exe" ] || fail "no uninstaller"
  check_menu "$all_menu" "$target_windows" working
  [ -f "$all_menu/Uninstall Vantrel.lnk" ] || fail "no Start menu entry for the uninstaller"
  check_uninstall_entry "HKLM\\$uninstall_key\\Vantrel" "Vantrel 1.1.0" "$target_windows"
  [[ $(registry "HKLM\\$uninstall_key\\Vantrel" UninstallString) == *'/AllUsers'* ]] || fail "the uninstall entry does not name the mode"
  check_type "$classes_all" "$target_windows" Vantrel.Mailbox
  ! has_key "$classes_user\\Vantrel.Mailbox" || fail "an install for all users wrote the user's classes"
  echo "installed for all users: $(listed "$target")"

  # Again, as a new version is installed: into the same folder, found in the registry, in place.
  echo "a file of the user's" > "$drive/Programas/notes.txt"
  "$wine" "$setup" /S /AllUsers </dev/null
  [ "$(listed "$target")" = "uninstall.exe vantrel-cli.exe vantrel-view.exe vantrel.exe " ] ||
    fail "the second install is not in place: $(listed "$target")"
  check_type "$classes_all" "$target_windows" Vantrel.Mailbox
  [ ! -e "$drive/Program Files/Vantrel" ] || fail "the second install went to Program Files"
  check_uninstall_entry "HKLM\\$uninstall_key\\Vantrel" "Vantrel 1.1.0" "$target_windows"
  echo "installed again in place"

  # Uninstalling keeps the user's file and so the folder it is in, which the install made.
  run_uninstaller "HKLM\\$uninstall_key\\Vantrel" "$target/uninstall.exe" /S /AllUsers
  [ ! -e "$target" ] || fail "$target left after uninstalling: $(ls -A "$target")"
  [ -f "$drive/Programas/notes.txt" ] || fail "the user's file was removed"
  [ ! -e "$all_menu" ] || fail "Start menu entries left after uninstalling"
  ! has_key "HKLM\\$uninstall_key\\Vantrel" || fail "the uninstall entry is left"
  ! has_key 'HKLM\Software\Vantrel' || fail "Software\\Vantrel is left"
  check_no_type "$classes_all"
  ! has_key "$classes_all\\.dbx" || fail "$classes_all\\.dbx, made by the install, is left"
  rm "$drive/Programas/notes.txt"
  rmdir "$drive/Programas"

  # 2. The folders the install made go when they are empty: the program's and its parent.
  "$wine" "$setup" /S /AllUsers "/D=$target_windows" </dev/null
  check_programs "$target"
  run_uninstaller "HKLM\\$uninstall_key\\Vantrel" "$target/uninstall.exe" /S /AllUsers
  [ ! -e "$drive/Programas" ] || fail "C:\\Programas, made by the install, is left: $(ls -A "$drive/Programas")"
  echo "uninstalled, with the folders it made"

  # 3. A folder that was there before stays, even empty. Another program claims .dbx: the
  # viewer is offered beside it, and its claim stays through the install and the uninstall.
  rm -rf "$drive/Tools"
  mkdir "$drive/Tools"
  claim_for_other "$classes_all"
  "$wine" "$setup" /S /AllUsers '/D=C:\Tools' </dev/null
  check_programs "$drive/Tools"
  check_type "$classes_all" 'C:\Tools' OtherMail.Mailbox
  run_uninstaller "HKLM\\$uninstall_key\\Vantrel" "$drive/Tools/uninstall.exe" /S /AllUsers
  [ -d "$drive/Tools" ] || fail "C:\\Tools, the user's folder, was removed"
  [ -z "$(ls -A "$drive/Tools")" ] || fail "left in C:\\Tools: $(ls -A "$drive/Tools")"
  rmdir "$drive/Tools"
  check_no_type "$classes_all"
  check_and_remove_other "$classes_all"
  echo "uninstalled, leaving the user's folder and the other program's claim on .dbx"

  # 4. For the current user alone: into their own programs folder, with their own menu and key.
  "$wine" "$setup" /S /CurrentUser </dev/null
  user_target="$local_app_data/Programs/Vantrel"
  user_target_windows="$(windows_variable LOCALAPPDATA)\\Programs\\Vantrel"
  check_programs "$user_target"
  check_menu "$user_menu" "$user_target_windows" working
  check_uninstall_entry "HKCU\\$uninstall_key\\Vantrel" "Vantrel 1.1.0" "$user_target_windows"
  check_type "$classes_user" "$user_target_windows" Vantrel.Mailbox
  ! has_key "HKLM\\$uninstall_key\\Vantrel" || fail "a per-user install wrote an entry for all users"
  ! has_key "$classes_all\\Vantrel.Mailbox" || fail "a per-user install wrote the classes of all users"
  [ ! -e "$all_menu" ] || fail "a per-user install made entries for all users"
  run_uninstaller "HKCU\\$uninstall_key\\Vantrel" "$user_target/uninstall.exe" /S /CurrentUser
  [ ! -e "$user_target" ] || fail "$user_target left after uninstalling"
  [ ! -e "$user_menu" ] || fail "the user's Start menu entries left after uninstalling"
  ! has_key "HKCU\\$uninstall_key\\Vantrel" || fail "the per-user uninstall entry is left"
  check_no_type "$classes_user"
  ! has_key "$classes_user\\.dbx" || fail "$classes_user\\.dbx, made by the install, is left"
  echo "installed and uninstalled for the current user"

  # Again for the current user, when another program claims .dbx for all users: the user's .dbx
  # opens with that program still, the viewer is offered beside it.
  claim_for_other "$classes_all"
  "$wine" "$setup" /S /CurrentUser </dev/null
  check_type "$classes_user" "$user_target_windows" ""
  run_uninstaller "HKCU\\$uninstall_key\\Vantrel" "$user_target/uninstall.exe" /S /CurrentUser
  check_no_type "$classes_user"
  check_and_remove_other "$classes_all"
  echo "installed and uninstalled for the current user beside another program's claim on .dbx"
}

# 5. The Windows Installer package, for all users, silently.
package_alone() {
  "$wine" msiexec /i "$msi_windows" /qn </dev/null || fail "msiexec /i failed"
  msi_target="$drive/Program Files/Vantrel"
  check_programs "$msi_target"
  # Windows puts the entries of a package for all users into the common Start menu; Wine's
  # Windows Installer into the user's.
  msi_menu=$all_menu
  [ -e "$msi_menu" ] || msi_menu=$user_menu
  # shellcheck disable=SC1003 # the folder ends in a backslash, as the package writes it
  check_menu "$msi_menu" 'C:\Program Files\Vantrel\'
  check_type "$classes_all" 'C:\Program Files\Vantrel' Vantrel.Mailbox
  product_key=$("$wine" reg query "HKLM\\$uninstall_key" </dev/null | tr -d '\r' | grep -F '{' |
    while read -r key; do
      [ "$(registry "$key" DisplayName)" != "Vantrel 1.1.0" ] || echo "$key"
    done)
  [ -n "$product_key" ] || fail "the package made no uninstall entry"
  [ "$(wc -l <<<"$product_key")" -eq 1 ] || fail "more than one uninstall entry: $product_key"
  [ "$(registry "$product_key" Publisher)" = "The Vantrel project" ] || fail "$product_key: no Publisher"
  # shellcheck disable=SC1003
  [ "$(registry "$product_key" InstallLocation)" = 'C:\Program Files\Vantrel\' ] || fail "$product_key: no InstallLocation"
  echo "installed the Windows Installer package: $(listed "$msi_target")"
  "$wine" msiexec /x "$msi_windows" /qn </dev/null || fail "msiexec /x failed"
  [ ! -e "$msi_target" ] || fail "$msi_target left after uninstalling: $(ls -A "$msi_target")"
  [ ! -e "$all_menu" ] || fail "Start menu entries for all users left after uninstalling the package"
  [ ! -e "$user_menu" ] || fail "Start menu entries for the user left after uninstalling the package"
  ! has_key "$product_key" || fail "the package's uninstall entry is left"
  ! has_key 'HKLM\Software\Vantrel' || fail "Software\\Vantrel is left by the package"
  check_no_type "$classes_all"
  echo "uninstalled the Windows Installer package"

  # The package beside another program's claim on .dbx: offered, the claim kept.
  claim_for_other "$classes_all"
  "$wine" msiexec /i "$msi_windows" /qn </dev/null || fail "msiexec /i failed"
  check_type "$classes_all" 'C:\Program Files\Vantrel' OtherMail.Mailbox
  "$wine" msiexec /x "$msi_windows" /qn </dev/null || fail "msiexec /x failed"
  check_no_type "$classes_all"
  check_and_remove_other "$classes_all"
  echo "installed and uninstalled the Windows Installer package beside another program's claim on .dbx"
}

# 6. One product however it is installed: the setup first, then the package. The package
# refuses, says why in its log, and leaves the setup's install as it was; removing the package
# then removes nothing of the setup's; removing the setup's removes all.
setup_then_package() {
  "$wine" "$setup" /S /AllUsers </dev/null
  local log="$drive/vantrel-package.log"
  rm -f "$log"
  if "$wine" msiexec /i "$msi_windows" /qn /l*v 'C:\vantrel-package.log' </dev/null; then
    fail "the package installed beside the setup's install: $(vantrel_entries)"
  fi
  grep -q 'installed with its setup program' <<<"$(log_text "$log")" ||
    fail "the package's log does not say that the setup's install stopped it"
  [ "$(vantrel_entries)" = "$setup_entry" ] || fail "the entries after the package was refused: $(vantrel_entries)"
  check_programs "$program_folder"
  check_menu "$all_menu" "$program_folder_windows" working
  check_type "$classes_all" "$program_folder_windows" Vantrel.Mailbox
  "$wine" msiexec /x "$msi_windows" /qn </dev/null || true
  [ "$(vantrel_entries)" = "$setup_entry" ] || fail "removing the package changed the entries: $(vantrel_entries)"
  check_programs "$program_folder"
  check_menu "$all_menu" "$program_folder_windows" working
  check_type "$classes_all" "$program_folder_windows" Vantrel.Mailbox
  run_uninstaller "HKLM\\$uninstall_key\\Vantrel" "$program_folder/uninstall.exe" /S /AllUsers
  check_nothing_left
  echo "the setup, then the package: the package refused and said why; each removed in turn"
}

# 7. The package first, then the setup: the setup removes the package's install and takes its
# place, with one entry that shows the version as the package's did; removing the package then
# removes nothing of the setup's.
package_then_setup() {
  "$wine" msiexec /i "$msi_windows" /qn </dev/null || fail "msiexec /i failed"
  local package_entry name version
  package_entry=$(vantrel_entries)
  [ "$(wc -l <<<"$package_entry")" -eq 1 ] || fail "the package made the entries: $package_entry"
  name=$(registry "$package_entry" DisplayName)
  version=$(registry "$package_entry" DisplayVersion)
  "$wine" "$setup" /S /AllUsers </dev/null || fail "the setup failed over the package's install"
  [ "$(vantrel_entries)" = "$setup_entry" ] || fail "the entries after the setup: $(vantrel_entries)"
  # Read again after a moment when it differs: Wine's reg, started while the package's removal
  # is still ending, has once read otherwise.
  local shown
  shown=$(registry "$setup_entry" DisplayName)/$(registry "$setup_entry" DisplayVersion)
  [ "$shown" = "$name/$version" ] || { sleep 2; shown=$(registry "$setup_entry" DisplayName)/$(registry "$setup_entry" DisplayVersion); }
  [ "$shown" = "$name/$version" ] || fail "the setup's entry shows \"$shown\" as name and version, the package's \"$name/$version\""
  check_programs "$program_folder"
  check_menu "$all_menu" "$program_folder_windows" working
  [ ! -e "$user_menu" ] || fail "the package's Start menu entries are left beside the setup's"
  check_type "$classes_all" "$program_folder_windows" Vantrel.Mailbox
  "$wine" msiexec /x "$msi_windows" /qn </dev/null || true
  [ "$(vantrel_entries)" = "$setup_entry" ] || fail "removing the package changed the entries: $(vantrel_entries)"
  check_programs "$program_folder"
  check_type "$classes_all" "$program_folder_windows" Vantrel.Mailbox
  run_uninstaller "HKLM\\$uninstall_key\\Vantrel" "$program_folder/uninstall.exe" /S /AllUsers
  check_nothing_left
  echo "the package, then the setup: the setup took the package's place; each removed in turn"
}

# The Wine server of the prefix and its services, started again on DISPLAY (or on none), their
# output to a log: a window needs a server that was started with a display.
restart_wine() {
  local wineserver
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
  "$wineserver" -p </dev/null >>"$WINEPREFIX/../installer-wine.log" 2>&1
  # Wine's services start with the first program: here, not holding the pipes of a later one.
  "$wine" cmd /c exit </dev/null >>"$WINEPREFIX/../installer-wine.log" 2>&1
}

# Starts the viewer PROGRAM (a path here) and waits until its window shows; sets $viewer.
start_viewer() {
  "$wine" "$1" </dev/null >/dev/null 2>&1 &
  viewer=$!
  local waited=0
  until xdotool search --name '^Vantrel Viewer$' >/dev/null 2>&1; do
    sleep 1
    waited=$((waited + 1))
    [ $waited -lt 60 ] || fail "the viewer did not show"
  done
}
stop_viewer() {
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  viewer=
}

# 8. While the viewer runs, neither installer replaces or removes the programs: a silent setup
# or uninstaller stops at once with an exit code that is not 0 and says why in its log, the
# package stops and says why in its log; once the viewer has ended, both go on.
while_running() {
  local display
  for display in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
  done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  x_server=$!
  export DISPLAY=":$display"
  restart_wine
  local temp setup_log uninstall_log package_log="$drive/vantrel-package.log"
  temp=$(here "$(windows_variable TEMP)")
  setup_log="$temp/vantrel-setup.log"
  uninstall_log="$temp/vantrel-uninstall.log"

  # A folder without a space: the uninstaller works in place (and so tells its exit code) only
  # with _?= as the last word unquoted, which Wine quotes when it holds a space.
  local folder_windows='C:\Programas\Vantrel' folder
  folder=$(here "$folder_windows")
  "$wine" "$setup" /S /AllUsers "/D=$folder_windows" </dev/null || fail "the setup failed"
  start_viewer "$folder/vantrel-view.exe"
  rm -f "$setup_log" "$uninstall_log"
  local code=0
  timeout 120 "$wine" "$setup" /S /AllUsers "/D=$folder_windows" </dev/null || code=$?
  [ $code -ne 0 ] && [ $code -ne 124 ] || fail "the setup over the running viewer ended with exit code $code"
  [ -f "$setup_log" ] && grep -q 'vantrel-view.exe.* is running' <<<"$(log_text "$setup_log")" ||
    fail "the setup's log does not say that the viewer is running"
  kill -0 "$viewer" || fail "the viewer ended"
  check_programs "$folder"
  code=0
  timeout 120 "$wine" "$folder/uninstall.exe" /S /AllUsers "_?=$folder_windows" </dev/null || code=$?
  [ $code -ne 0 ] && [ $code -ne 124 ] || fail "the uninstaller beside the running viewer ended with exit code $code"
  [ -f "$uninstall_log" ] && grep -q 'vantrel-view.exe.* is running' <<<"$(log_text "$uninstall_log")" ||
    fail "the uninstaller's log does not say that the viewer is running"
  check_programs "$folder"
  [ "$(vantrel_entries)" = "$setup_entry" ] || fail "the entries beside the running viewer: $(vantrel_entries)"
  stop_viewer
  "$wine" "$setup" /S /AllUsers "/D=$folder_windows" </dev/null || fail "the setup failed once the viewer had ended"
  run_uninstaller "HKLM\\$uninstall_key\\Vantrel" "$folder/uninstall.exe" /S /AllUsers
  [ ! -e "$drive/Programas" ] || fail "C:\\Programas, made by the install, is left: $(ls -A "$drive/Programas")"
  check_nothing_left
  echo "the setup and the uninstaller stopped while the viewer ran, and went on once it had ended"

  # The package, while a viewer of its own folder runs (one unpacked from the zip, say).
  start_viewer "$(dirname "$setup")/vantrel-view.exe"
  rm -f "$package_log"
  if "$wine" msiexec /i "$msi_windows" /qn /l*v 'C:\vantrel-package.log' </dev/null; then
    fail "the package installed while the viewer ran"
  fi
  grep -q 'vantrel-view.exe.* is running' <<<"$(log_text "$package_log")" ||
    fail "the package's log does not say that the viewer is running"
  check_nothing_left
  stop_viewer
  "$wine" msiexec /i "$msi_windows" /qn </dev/null || fail "msiexec /i failed once the viewer had ended"
  start_viewer "$program_folder/vantrel-view.exe"
  rm -f "$package_log"
  if "$wine" msiexec /x "$msi_windows" /qn /l*v 'C:\vantrel-package.log' </dev/null; then
    fail "the package was removed while its viewer ran"
  fi
  grep -q 'vantrel-view.exe.* is running' <<<"$(log_text "$package_log")" ||
    fail "the package's log does not say that the viewer is running"
  check_programs "$program_folder"
  stop_viewer
  "$wine" msiexec /x "$msi_windows" /qn </dev/null || fail "msiexec /x failed once the viewer had ended"
  check_nothing_left
  echo "the package stopped while the viewer ran, and went on once it had ended"
  kill "$x_server"
  x_server=
  unset DISPLAY
  restart_wine
}

viewer=
x_server=
end_servers() {
  [ -z "$viewer" ] || kill "$viewer" 2>/dev/null || true
  [ -z "$x_server" ] || kill "$x_server" 2>/dev/null || true
}
trap end_servers EXIT

# Every case in turn, or those named after the packages.
shift 2
for case in "${@:-setup_alone package_alone setup_then_package package_then_setup while_running}"; do
  for name in $case; do
    "$name"
  done
done
