#!/usr/bin/env bash
# Lists what a program's --help says, and that of every subcommand under it, one item a line
# with tab-separated fields:
#   C  PATH  USAGE  DESCRIPTION        a command (PATH: its subcommands, space-separated; empty
#                                       for the program itself)
#   O  PATH  NAMES  TYPE  DESCRIPTION  an option of it (NAMES as --help prints them: -v,--verbose)
#   P  PATH  NAME   TYPE  DESCRIPTION  a positional argument
#   S  PATH  NAME   DESCRIPTION        a subcommand
# The man pages are made from it, and their test checks them against it.
# Usage: help-items.sh PROGRAM
set -euo pipefail
program=$1
name=$(basename "$program")

# Arguments: the words that lead to the command. A word "@@VALUE" is a sample value given to a
# positional that comes before a subcommand (lighting keyboard keys GROUP set): it is passed as
# VALUE and left out of the path.
walk() {
    local word args=() words=()
    for word in "$@"; do
        if [[ $word == @@* ]]; then
            args+=("${word#@@}")
        else
            args+=("$word")
            words+=("$word")
        fi
    done
    local path="${words[*]}" out="" help section="" usage="" description="" line kind="" item=""
    local rest="" subs=() samples=()
    help=$("$program" "${args[@]}" --help)
    # The last item read, printed once its continuation lines are in.
    flush() {
        [ -n "$kind" ] || return 0
        local type="" text="$rest"
        if [[ $rest =~ ^(.*[^ ])\ \ +(.*)$ ]]; then
            type=${BASH_REMATCH[1]}
            text=${BASH_REMATCH[2]}
        fi
        if [ "$kind" = S ]; then
            out+=$(printf 'S\t%s\t%s\t%s' "$path" "$item" "$rest")$'\n'
            subs+=("$item")
        else
            out+=$(printf '%s\t%s\t%s\t%s\t%s' "$kind" "$path" "$item" "$type" "$text")$'\n'
            # A required positional: a subcommand after it needs a value in its place.
            [[ $kind == P && $type == *REQUIRED* ]] && samples+=("@@0")
        fi
        kind=""
    }
    while IFS= read -r line; do
        case $line in
            Usage:*)
                usage=${line#Usage: }
                usage="$name${usage#"$program"}"
                continue ;;
            Options:) flush; section=O; continue ;;
            Positionals:) flush; section=P; continue ;;
            Subcommands:) flush; section=S; continue ;;
            "") flush; continue ;;
        esac
        if [ -z "$section" ]; then
            description="${description:+$description }$line"
        elif [[ $line =~ ^\ \ ([^ ].*)$ ]]; then
            local entry=${BASH_REMATCH[1]}
            flush
            kind=$section
            item=${entry%% *}
            rest=""
            [[ $entry == *" "* ]] && rest=${entry#* }
            rest=${rest#"${rest%%[! ]*}"}
        elif [ -n "$kind" ]; then
            # A continuation: the description under a name too long for its column.
            line=${line#"${line%%[! ]*}"}
            rest="${rest:+$rest  }$line"
        fi
    done <<<"$help"
    flush
    printf 'C\t%s\t%s\t%s\n' "$path" "$usage" "$description"
    printf '%s' "$out"
    local sub
    for sub in "${subs[@]}"; do
        walk "$@" "${samples[@]}" "$sub"
    done
}

walk
