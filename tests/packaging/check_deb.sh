#!/usr/bin/env bash
# Checks of the Debian package, one per call, registered with CTest by tests/packaging/CMakeLists.txt:
#   check_deb.sh CHECK BUILD VERSION
# "make" makes the package from the build folder BUILD (scripts/build-deb.sh) and unpacks it into
# BUILD/package/root; every other check reads what "make" left there. VERSION is the project's.
set -euo pipefail
check=$1
build=$2
version=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$build/package
root=$work/root
fail() { echo "$check: $*" >&2; exit 1; }

# What the package must hold, below /usr. A new program adds its lines here.
expected=(
  bin/vantrel-cli
  bin/vantrel
  bin/vantrel-view
  share/man/man1/vantrel-cli.1.gz
  share/man/man1/vantrel.1.gz
  share/man/man1/vantrel-view.1.gz
  share/bash-completion/completions/vantrel-cli
  share/bash-completion/completions/vantrel-view
  share/applications/vantrel.desktop
  share/applications/vantrel-view.desktop
  share/mime/packages/vantrel.xml
  share/doc/vantrel/copyright
  share/doc/vantrel/changelog.Debian.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/vantrel.png")
done

# The programs whose manual page and completion are made from their --help, each with the
# fewest options its --help may list (fewer means the help was not read).
help_programs='vantrel-cli 10
vantrel-view 3'

# The options that PROGRAM's --help lists, one per line ("-o", "--output", ...), and its
# positionals ("MAILBOX", ...).
help_options() {
  "$1" --help | sed -n '/^Options:$/,/^$/p' | grep -Eo '^  -[^ ]+' | tr ',' '\n' | sed 's/^ *//'
}
help_positionals() {
  "$1" --help | sed -n '/^Positionals:$/,/^$/p' | grep -Eo '^  [A-Z][A-Z-]*'
}

deb() { cat "$work/deb-path"; }

case $check in
  make)
    rm -rf "$work"
    mkdir -p "$root"
    "$source_dir/scripts/build-deb.sh" "$build" | tail -n 1 > "$work/deb-path"
    dpkg-deb -x "$(deb)" "$root"
    echo "made $(deb) ($(stat -c %s "$(deb)") bytes)"
    ;;

  lintian)
    # Errors and warnings fail; notes are printed for whoever reads the log.
    lintian --fail-on error,warning --display-info "$(deb)"
    ;;

  contents)
    listed=$(dpkg-deb -c "$(deb)" | awk '{print $NF}' | sed 's|^\./usr/||')
    for file in "${expected[@]}"; do
      grep -qxF "$file" <<<"$listed" || fail "the package lacks /usr/$file"
    done
    # Each icon is a PNG of its own size.
    for size in 16 24 32 48 64 128 256; do
      icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/vantrel.png
      [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$icon is no PNG"
      width=$(od -An -tu4 --endian=big -j 16 -N 4 "$icon" | tr -d ' ')
      height=$(od -An -tu4 --endian=big -j 20 -N 4 "$icon" | tr -d ' ')
      [ "$width x $height" = "$size x $size" ] || fail "$icon is $width x $height"
    done
    # The programs' libraries are named by dpkg-shlibdeps, Qt's among them.
    depends=$(dpkg-deb -f "$(deb)" Depends)
    grep -q 'libc6' <<<"$depends" || fail "no libc6 in Depends: $depends"
    grep -q 'libqt6widgets6' <<<"$depends" || fail "no Qt Widgets in Depends: $depends"
    echo "Depends: $depends"
    ;;

  version)
    revision=$(dpkg-deb -f "$(deb)" Version)
    [ "${revision%-*}" = "$version" ] || fail "the package's version is $revision, the project's $version"
    top=$(zcat "$root/usr/share/doc/vantrel/changelog.Debian.gz" | head -n 1)
    [[ $top == "vantrel ($revision) "* ]] || fail "the changelog's top entry is not for $revision: $top"
    for program in vantrel-cli vantrel-view; do
      said=$("$root/usr/bin/$program" --version)
      [ "$said" = "$program $version" ] || fail "the packaged $program says \"$said\""
      echo "$said, package $revision"
    done
    ;;

  desktop)
    shopt -s nullglob
    entries=("$root"/usr/share/applications/*.desktop)
    [ ${#entries[@]} -gt 0 ] || fail "no desktop entry"
    for entry in "${entries[@]}"; do
      desktop-file-validate "$entry"
      # Its program and icon are in the package.
      program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
      icon=$(sed -n 's/^Icon=//p' "$entry")
      [ -x "$root/usr/bin/$program" ] || fail "$entry starts $program, which the package lacks"
      [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry shows the icon $icon, which the package lacks"
      # An entry that opens a type of file is handed the file.
      if grep -q '^MimeType=' "$entry"; then
        grep -Eq '^Exec=[^ ]+ (.* )?%[fF]( |$)' "$entry" || fail "$entry opens a type of file, but its Exec takes no file"
      fi
    done
    ;;

  appstream)
    shopt -s nullglob
    pages=("$root"/usr/share/metainfo/*.metainfo.xml)
    [ ${#pages[@]} -gt 0 ] || fail "no metainfo"
    for page in "${pages[@]}"; do
      appstreamcli validate --no-net "$page"
      # The desktop entry it names is in the package, and the release is this version.
      launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$page")
      [ -f "$root/usr/share/applications/$launchable" ] || fail "$page names $launchable, which the package lacks"
      grep -q "<release version=\"$version\"" "$page" || fail "$page has no release $version"
    done
    ;;

  manual)
    # Every option and positional of a program's --help is on its manual page, under its own
    # name; man shows every page without a warning.
    while read -r program least; do
      page=$root/usr/share/man/man1/$program.1.gz
      [ -f "$page" ] || fail "$program has no manual page"
      text=$(zcat "$page" | sed 's/\\-/-/g')
      grep -q "^$program - " <<<"$text" || fail "$program's manual page is not named $program"
      options=$(help_options "$root/usr/bin/$program")
      [ "$(wc -l <<<"$options")" -ge "$least" ] || fail "too few options read from $program --help: $options"
      for option in $options $(help_positionals "$root/usr/bin/$program"); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "$option is not on $program's manual page"
      done
      echo "$program: $(wc -l <<<"$options") options on the manual page"
    done <<<"$help_programs"
    for manual in "$root"/usr/share/man/man1/*.1.gz; do
      warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
      [ -z "$warnings" ] || fail "$manual: $warnings"
    done
    ;;

  completion)
    # bash completes every option of a program's --help, and the values of an option with choices.
    offered() { # PROGRAM WORD...
      local script=$root/usr/share/bash-completion/completions/$1
      # shellcheck disable=SC1090
      bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "_${1//-/_}"; printf "%s\n" "${COMPREPLY[@]}"' \
        _ "$script" "$@" 2>/dev/null
    }
    while read -r program _; do
      options=$(help_options "$root/usr/bin/$program")
      all=$(offered "$program" -)
      for option in $options; do
        grep -qxF -- "$option" <<<"$all" || fail "$program $option is not completed"
      done
      echo "$program: $(wc -l <<<"$options") options completed"
    done <<<"$help_programs"
    [ "$(offered vantrel-cli --format "" | sort | tr '\n' ' ')" = "eml maildir mbox pst " ] || fail "--format's values are not completed"
    [ "$(offered vantrel-cli --names = d)" = "date-subject" ] || fail "--names=d is not completed"
    ;;

  mime)
    # The type comes from the file's name and from its first four bytes, CF AD 12 FE.
    database=$work/mime
    rm -rf "$database"
    mkdir -p "$database"
    cp -r "$root/usr/share/mime/packages" "$database/"
    update-mime-database "$database" 2>/dev/null
    type=application/vnd.ms-outlook-express-dbx
    grep -qxF "$type:*.dbx" <(cut -d: -f2- "$database/globs2") || fail "no *.dbx in globs2"
    magic=$(od -An -tx1 -v "$database/magic" | tr -d ' \n')
    # "[priority:type]\n>0=", two bytes of length (4), the bytes.
    section=$(printf '%s' ":$type]" | od -An -tx1 -v | tr -d ' \n')0a3e303d0004
    grep -q "${section}cfad12fe" <<<"$magic" || fail "no magic CF AD 12 FE at offset 0 for $type"
    # The viewer opens that type, the one the package defines: its desktop entry names it, and
    # the desktop's index of entries by type (update-desktop-database) gives the viewer, and
    # no other entry, for it.
    defined=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$root/usr/share/mime/packages/vantrel.xml")
    [ "$defined" = "$type" ] || fail "the package defines the type \"$defined\", not $type"
    opened=$(sed -n 's/^MimeType=//p' "$root/usr/share/applications/vantrel-view.desktop")
    [ "$opened" = "$type;" ] || fail "the viewer's desktop entry opens \"$opened\", not $type"
    rm -rf "$work/applications"
    cp -r "$root/usr/share/applications" "$work/applications"
    update-desktop-database "$work/applications"
    grep -qxF "$type=vantrel-view.desktop;" "$work/applications/mimeinfo.cache" ||
      fail "the desktop's index does not give the viewer for $type: $(cat "$work/applications/mimeinfo.cache")"
    echo "$type: *.dbx, CF AD 12 FE, opened by vantrel-view.desktop"
    ;;

  *)
    fail "no such check"
    ;;
esac
