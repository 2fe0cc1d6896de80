#!/usr/bin/env bash
# quillmark-cli --virtual sdk-server driven by the npm client "openrgb-sdk", then ended with
# SIGINT: it must listen on 127.0.0.1 only, end with status 0 and leave its report trace whole.
set -euo pipefail
build=$1
source_dir=$2
modules=$build/npm/node_modules
if ! command -v node >/dev/null || [ ! -d "$modules/openrgb-sdk" ]; then
    echo "SKIP: node or the npm client openrgb-sdk is missing (scripts/install-deps installs nodejs and npm)"
    exit 77
fi
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
       XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

mkfifo "$work/out"
"$build/src/cli/quillmark-cli" --virtual --trace-reports "$work/trace" \
    sdk-server --listen 127.0.0.1:0 >"$work/out" 2>"$work/err" &
server=$!
exec 3<"$work/out"
# The first line names the port the system chose.
if ! read -r -t 20 line <&3; then
    echo "FAIL: the server did not start"; cat "$work/err"; exit 1
fi
echo "$line"
port=${line##*:}
port=${port%% *}
# Then a line each time the controllers change: wait for the four peripherals, the keyboard
# with its layout read.
while read -r -t 20 line <&3; do
    echo "$line"
    case $line in "controllers: 4 "*"Keyboard "[1-9]*) break ;; esac
done
case $line in "controllers: 4 "*) ;; *) echo "FAIL: the peripherals did not attach"; exit 1 ;; esac

if command -v ss >/dev/null; then
    listening=$(ss -ltnH "sport = :$port" | awk '{print $4}')
    echo "listening: $listening"
    [ "$listening" = "127.0.0.1:$port" ] || { echo "FAIL: not on loopback only: $listening"; exit 1; }
fi

node "$source_dir/tests/sdk/npm_client.js" "$modules" "$port" "$work/trace"

kill -INT "$server"
status=0
wait "$server" || status=$?
server=
cat <&3 || true
[ "$status" -eq 0 ] || { echo "FAIL: the server ended with status $status"; cat "$work/err"; exit 1; }
[ -s "$work/trace" ] && [ "$(tail -c 1 "$work/trace" | od -An -c | tr -d ' ')" = '\n' ] ||
    { echo "FAIL: the report trace is not whole"; exit 1; }
echo "PASS"
