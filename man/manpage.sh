#!/usr/bin/env bash
# Writes a program's man page from its own --help (and that of every subcommand), so that the
# page names every option and command the program has, plus the hand-written rest of the page.
# Usage: manpage.sh PROGRAM SOURCE OUT VERSION
#   SOURCE: its first line is the one-line summary for NAME; the rest is roff put after the
#   options and commands (ENVIRONMENT, FILES, SEE ALSO ...).
set -euo pipefail
program=$1 source=$2 out=$3 version=$4
here=$(dirname "$0")
name=$(basename "$program")

# Text for roff: backslashes and minus signs escaped, no line starting with a control character.
roff() {
    local text=${1//\\/\\e}
    text=${text//-/\\-}
    [[ $text == [.\']* ]] && text="\\&$text"
    printf '%s' "$text"
}

# "-v,--verbose" as "\fB\-v\fR, \fB\-\-verbose\fR".
names() {
    local result="" part
    IFS=, read -ra parts <<<"$1"
    for part in "${parts[@]}"; do
        result+="${result:+, }\\fB$(roff "$part")\\fR"
    done
    printf '%s' "$result"
}

items=$("$here/help-items.sh" "$program")
upper=$(tr '[:lower:]' '[:upper:]' <<<"$name")
{
    printf '.TH "%s" "1" "" "Quillmark %s" "User Commands"\n' "$upper" "$version"
    printf '.SH NAME\n%s \\- %s\n' "$(roff "$name")" "$(roff "$(head -n1 "$source")")"
    printf '.SH SYNOPSIS\n'
    while IFS= read -r line; do
        IFS=$'\x1f' read -r kind path a b c <<<"${line//$'\t'/$'\x1f'}"
        [ "$kind" = C ] || continue
        [ -z "$path" ] || continue
        usage=${a#"$name"}
        printf '.B %s\n%s\n' "$(roff "$name")" "$(roff "${usage# }")"
        printf '.SH DESCRIPTION\n%s\n' "$(roff "$b")"
    done <<<"$items"
    section="" listed=""
    while IFS= read -r line; do
        IFS=$'\x1f' read -r kind path a b c <<<"${line//$'\t'/$'\x1f'}"
        if [ "$kind" = C ]; then
            listed=""
            if [ -z "$path" ]; then
                printf '.SH OPTIONS\n'
            else
                [ -n "$section" ] || printf '.SH COMMANDS\n'
                section=commands
                usage=${a#"$name $path"}
                printf '.SS "%s"\n.B %s\n%s\n.PP\n%s\n' "$(roff "$path")" "$(roff "$name $path")" \
                    "$(roff "${usage# }")" "$(roff "$b")"
            fi
            continue
        fi
        case $kind in
            O) printf '.TP\n%s%s\n%s\n' "$(names "$a")" "${b:+ $(roff "$b")}" "$(roff "$c")" ;;
            P) printf '.TP\n\\fI%s\\fR%s\n%s\n' "$(roff "$a")" "${b:+ $(roff "$b")}" "$(roff "$c")" ;;
            S) [ -n "$listed" ] || printf '.PP\nCommands:\n'
               listed=yes
               printf '.TP\n\\fB%s\\fR\n%s\n' "$(roff "$a")" "$(roff "$b")" ;;
        esac
    done <<<"$items"
    tail -n +2 "$source"
} >"$out.tmp"
mv "$out.tmp" "$out"
