#!/bin/sh
# The self-test in the real program, on a real XEmbed tray (trayer under Xvfb) and with the
# window of its own: 33 sample lines, then "SELFTEST done", status 0, and no mismatch when
# nothing is reported. A program that outlives its minute is killed, so that a hang fails with
# its output. Usage: selftest-test.sh PATH/TO/brimwell
set -u
brimwell=$1
# A bus of its own: no tray watcher or other service of the machine's session answers there.
bus_config="$(dirname "$0")/../support/private-bus.conf"
fail=0
run() { # run LABEL [BRIMWELL_STATUS value]
    home=$(mktemp -d)
    dbus-run-session --config-file="$bus_config" -- xvfb-run -a sh -c '
        trayer --edge top --align right --widthtype request --height 24 --transparent false \
            --tint 0xdddddd --SetDockType true >/dev/null 2>&1 & tray=$!
        sleep 1
        env ${2:+BRIMWELL_STATUS=$2} BRIMWELL_SELFTEST=1 timeout -k 10 60 "$1"; echo "status=$?"
        kill $tray
    ' sh "$brimwell" "${2:-}" >"$home/out" 2>"$home/err"
    lines=$(grep -c '^SELFTEST .*: want ' "$home/out")
    last=$(grep '^SELFTEST' "$home/out" | tail -n 1)
    if [ "$lines" -eq 33 ] && [ "$last" = "SELFTEST done" ] && grep -q '^status=0$' "$home/out" &&
        ! grep -q MISMATCH "$home/out"; then
        echo "ok: $1"
    else
        echo "FAILED: $1 ($lines sample lines, last: $last)"
        cat "$home/out" "$home/err"
        fail=1
    fi
    rm -rf "$home"
}
export XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR HOME
unset CLAUDE_CONFIG_DIR
for status in "" window; do
    HOME=$(mktemp -d)
    XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
    XDG_RUNTIME_DIR=$HOME/run
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    run "self-test on ${status:-the tray}" "$status"
    rm -rf "$HOME"
done
exit $fail
