#!/bin/sh
# Makes a program's manual page or its bash completion out of its own --help, at build time, so
# that neither can drift from the options the program takes.
#   from-help.sh man PROGRAM NAME VERSION DATE   > NAME.1
#   from-help.sh completion PROGRAM NAME         > NAME
# PROGRAM is the built program, NAME the name it is installed under. The help is read as CLI11
# writes it: a description line, "Usage: ...", sections "Positionals:" and "Options:" whose
# entries are two spaces in and whose texts stand at column 31 (on the next line when the entry
# is long), then a footer, of which an "Exit codes:" section becomes EXIT STATUS.
set -eu
mode=$1
program=$2
name=$3
help=$("$program" --help)
[ -n "$help" ] || { echo "from-help.sh: $program printed no help" >&2; exit 1; }

# One record per line: kind<TAB>head<TAB>text, kinds "description", "usage", "positional",
# "option", "exit", "footer".
records() {
  printf '%s\n' "$help" | awk '
    function flush() {
      if (kind != "") printf "%s\t%s\t%s\n", kind, head, text
      kind = ""; head = ""; text = ""
    }
    function add(words) {
      sub(/^ +/, "", words)
      text = text == "" ? words : text " " words
    }
    NR == 1 { printf "description\t-\t%s\n", $0; next }
    /^Usage: / { printf "usage\t-\t%s\n", substr($0, 8); next }
    /^Positionals:$/ { flush(); section = "positional"; next }
    /^Options:$/ { flush(); section = "option"; next }
    /^Exit codes:$/ { flush(); section = "exit"; next }
    /^$/ { flush(); if (section != "exit") section = ""; next }
    section == "exit" && /^  [0-9]/ {
      flush(); kind = "exit"; line = substr($0, 3)
      head = line; sub(/ .*/, "", head)
      rest = line; sub(/^[0-9]+ +/, "", rest); add(rest); next
    }
    (section == "positional" || section == "option") && /^  [^ ]/ {
      flush(); kind = section; line = substr($0, 3)
      if (match(line, /  +/)) { head = substr(line, 1, RSTART - 1); add(substr(line, RSTART)) }
      else head = line
      next
    }
    /^   / && kind != "" { add($0); next }
    { flush(); kind = "footer"; add($0); flush() }
    END { flush() }'
}

# Roff text: backslashes shown as such, no line taken for a request.
roff() {
  printf '%s\n' "$1" | sed -e 's/\\/\\e/g' -e 's/^[.'\'']/\\\&&/'
}

# An option's names in bold and its value in italics: "-o,--output TEXT" gives
# \fB\-o\fR, \fB\-\-output\fR \fITEXT\fR; a value among choices ("TEXT:{eml,mbox}") shows
# them, any other "TYPE:CHECK" its check's first word.
option_head() {
  printf '%s\n' "$1" | awk '{
    names = $1; value = ""
    if (NF > 1) { value = substr($0, length($1) + 2) }
    n = split(names, pieces, ",")
    out = ""
    for (i = 1; i <= n; i++) {
      piece = pieces[i]; gsub(/-/, "\\-", piece)
      out = out (i > 1 ? ", " : "") "\\fB" piece "\\fR"
    }
    if (value ~ /\{.*\}/) {
      choices = value; sub(/^[^{]*\{/, "", choices); sub(/\}.*$/, "", choices)
      gsub(/-/, "\\-", choices); gsub(/,/, "\\fR|\\fI", choices)
      out = out " \\fI" choices "\\fR"
    } else if (value != "") {
      shown = value
      while (match(shown, /:[A-Z]+/)) shown = substr(shown, RSTART + 1)
      sub(/[^A-Z].*$/, "", shown)
      out = out " \\fI" shown "\\fR"
    }
    print out
  }'
}

man_page() {
  version=$1
  date=$2
  upper=$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')
  printf '.TH %s 1 "%s" "%s %s" "User Commands"\n' "$upper" "$date" "$name" "$version"
  printf '.\\" Made from "%s --help" when the program is built; change the help, not this page.\n' "$name"
  records | while IFS='	' read -r kind head text; do
    case $kind in
      description)
        printf '.SH NAME\n%s \\- ' "$name"
        roff "$(printf '%s' "$text" | sed 's/^\(.\)/\L\1/; s/\.$//')"
        description=$text
        ;;
      usage)
        printf '.SH SYNOPSIS\n.B %s\n' "$name"
        roff "${text#"$name" }"
        printf '.SH DESCRIPTION\n'
        roff "$description"
        ;;
      positional)
        [ -n "${in_arguments:-}" ] || { printf '.SH ARGUMENTS\n'; in_arguments=1; }
        # "MAILBOX TEXT ... REQUIRED" takes several, "PATH TEXT" one.
        case "$head " in
          *' ... '*) printf '.TP\n\\fI%s\\fR ...\n' "${head%% *}" ;;
          *) printf '.TP\n\\fI%s\\fR\n' "${head%% *}" ;;
        esac
        roff "$text"
        ;;
      option)
        [ -n "${in_options:-}" ] || { printf '.SH OPTIONS\n'; in_options=1; }
        printf '.TP\n%s\n' "$(option_head "$head")"
        roff "$text"
        ;;
      exit)
        [ -n "${in_exit:-}" ] || { printf '.SH "EXIT STATUS"\n'; in_exit=1; }
        printf '.TP\n.B %s\n' "$head"
        roff "$text"
        ;;
      footer)
        printf '.PP\n'
        roff "$text"
        ;;
    esac
  done
  # Programs of the same package that have a page of their own.
  if [ -n "${VANTREL_SEE_ALSO:-}" ]; then
    printf '.SH "SEE ALSO"\n'
    first=1
    for other in $VANTREL_SEE_ALSO; do
      [ "$first" ] || printf ',\n'
      printf '.BR %s (1)' "$other"
      first=
    done
    printf '\n'
  fi
}

completion() {
  function_name=_$(printf '%s' "$name" | tr -c '[:alnum:]\n' '_')
  options=""
  value_cases=""
  records | awk -F '\t' '$1 == "option" { print $2 }' > "${TMPDIR:-/tmp}/from-help.$$"
  while read -r names value; do
    pattern=$(printf '%s' "$names" | tr ',' '|')
    options="$options $(printf '%s' "$names" | tr ',' ' ')"
    [ -n "$value" ] || continue
    case $value in
      *'{'*'}'*)
        choices=$(printf '%s' "$value" | sed 's/^[^{]*{//; s/}.*$//; s/,/ /g')
        value_cases="$value_cases    $pattern) COMPREPLY=(\$(compgen -W '$choices' -- \"\$cur\")) ;;
"
        ;;
      TEXT*)
        value_cases="$value_cases    $pattern) compopt -o filenames; COMPREPLY=(\$(compgen -f -- \"\$cur\")) ;;
"
        ;;
      *)
        value_cases="$value_cases    $pattern) COMPREPLY=() ;;
"
        ;;
    esac
  done < "${TMPDIR:-/tmp}/from-help.$$"
  rm -f "${TMPDIR:-/tmp}/from-help.$$"
  cat <<EOF
# bash completion for $name, made from "$name --help" when the program is built.
$function_name() {
  local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]}
  # "--option=value": bash splits at the "=".
  if [ "\$cur" = "=" ]; then
    cur=""
  elif [ "\$prev" = "=" ] && [ "\$COMP_CWORD" -ge 2 ]; then
    prev=\${COMP_WORDS[COMP_CWORD-2]}
  fi
  case \$prev in
$value_cases    *)
      case \$cur in
        -*) COMPREPLY=(\$(compgen -W '${options# }' -- "\$cur")) ;;
        *) compopt -o filenames; COMPREPLY=(\$(compgen -f -- "\$cur")) ;;
      esac
      ;;
  esac
}
complete -F $function_name $name
EOF
}

case $mode in
  man) man_page "$4" "$5" ;;
  completion) completion ;;
  *) echo "usage: from-help.sh man|completion PROGRAM NAME [VERSION DATE]" >&2; exit 2 ;;
esac
