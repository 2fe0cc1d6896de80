#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install build --prefix DIR` does, and
# checks what a user of that install meets: every file under the prefix, the programs finding
# their data there (not in the source tree), man pages that name every option and command their
# program's --help lists, bash completion, and a desktop entry and metainfo the validators accept.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
while IFS= read -r file; do
    [[ $file == "$prefix"/* ]] || fail "installed outside the prefix: $file"
done <"$build/install_manifest.txt"
[ -s "$build/install_manifest.txt" ] || fail "nothing installed"

for file in bin/quillmark-cli bin/quillmark-virtual share/quillmark/DefaultData/Language.config \
    share/quillmark/lang/lan_en.json share/quillmark/skin/main.ui \
    lib/udev/rules.d/70-quillmark.rules share/applications/org.quillmark.Quillmark.desktop \
    share/metainfo/org.quillmark.Quillmark.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.quillmark.Quillmark.svg \
    share/icons/hicolor/48x48/apps/org.quillmark.Quillmark.png \
    share/bash-completion/completions/quillmark-cli share/doc/quillmark/copyright; do
    [ -f "$prefix/$file" ] || fail "missing $file"
done
grep -q 'TAG+="uaccess"' "$prefix/lib/udev/rules.d/70-quillmark.rules" || fail "udev rule without uaccess"

# Every installed program has a page naming what its --help lists, its subcommands' included.
for program in "$prefix"/bin/*; do
    name=$(basename "$program")
    page=$prefix/share/man/man1/$name.1.gz
    if [ ! -f "$page" ]; then
        fail "no man page for $name"
        continue
    fi
    text=$(gzip -dc "$page" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g')
    while IFS= read -r line; do
        IFS=$'\x1f' read -r kind path item _ <<<"${line//$'\t'/$'\x1f'}"
        case $kind in
            O | P)
                IFS=, read -ra names <<<"${item//\{*\}/}"
                for option in "${names[@]}"; do
                    grep -qF -- "$option" <<<"$text" ||
                        fail "$name(1) does not name ${path:+$path }$option"
                done ;;
            S)
                grep -qxF ".SS \"${path:+$path }$item\"" <<<"$text" ||
                    fail "$name(1) has no section for ${path:+$path }$item" ;;
        esac
    done < <("$source/man/help-items.sh" "$program")
done

# The installed programs read the installed data, from any folder: a language renamed there shows.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QUILLMARK_DATA_DIR QUILLMARK_VIRTUAL
sed -i 's/"en_US"/"en_GB"/' "$prefix/share/quillmark/DefaultData/Language.config"
languages=$(cd / && "$prefix/bin/quillmark-cli" language --control "$work/no-app")
grep -q en_GB <<<"$languages" || fail "quillmark-cli language did not read the installed data: $languages"
listed=$(cd / && "$prefix/bin/quillmark-cli" --virtual list)
grep -q headset <<<"$listed" || fail "quillmark-cli --virtual list: $listed"

# bash completes "quillmark-cli pro" to "profile".
completed=$(PATH="$prefix/bin:$PATH" bash -c '
    source "$1/share/bash-completion/completions/quillmark-cli"
    COMP_WORDS=(quillmark-cli pro) COMP_CWORD=1
    _quillmark_cli
    echo "${COMPREPLY[*]}"' _ "$prefix")
[ "$completed" = profile ] || fail "completion of 'quillmark-cli pro': '$completed'"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/org.quillmark.Quillmark.desktop" ||
        fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/org.quillmark.Quillmark.metainfo.xml" \
        >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "appstreamcli validate"; }
fi

[ "$failures" -eq 0 ] || exit 1
echo "install test: all good"
