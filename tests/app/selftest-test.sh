#!/bin/sh
# The self-test in the real program, on a real XEmbed tray (trayer under Xvfb) and with the
# window of its own: 11 step lines, then "SELFTEST done", status 0, and no mismatch when
# nothing is reported. The user's settings come out as they went in, also when SIGTERM ends the
# self-test half-way. A program that outlives two minutes is killed, so that a hang fails with
# its output. Usage: selftest-test.sh PATH/TO/brimwell
set -u
brimwell=$1
# A bus of its own: no tray watcher or other service of the machine's session answers there.
bus_config="$(dirname "$0")/../support/private-bus.conf"
fail=0
# The user's settings before the self-test, and the keys it steps through as they must be after.
mine='{"dial.week": false, "flask.mode": "fill", "show.chart": false}'
settings_kept() {
    file=$XDG_CONFIG_HOME/brimwell/settings.json
    grep -q '"flask.mode": "fill"' "$file" && grep -q '"dial.week": false' "$file" &&
        grep -q '"show.chart": false' "$file" && ! grep -q 'dial.session' "$file"
}
run() { # run LABEL [BRIMWELL_STATUS value] [term]: with "term", SIGTERM after the second step
    out=$HOME/out
    dbus-run-session --config-file="$bus_config" -- xvfb-run -a sh -c '
        trayer --edge top --align right --widthtype request --height 24 --transparent false \
            --tint 0xdddddd --SetDockType true >/dev/null 2>&1 & tray=$!
        # The tray is there before the program: its panel window shows (up to 30 s).
        for _ in $(seq 1 300); do
            [ -n "$(xdotool search --onlyvisible --class trayer 2>/dev/null)" ] && break
            sleep 0.1
        done
        env ${2:+BRIMWELL_STATUS=$2} BRIMWELL_SELFTEST=1 timeout -k 10 120 "$1" & app=$!
        if [ "$3" = term ]; then
            # Once its second step has been shown (each step then takes a second or more).
            for _ in $(seq 1 1200); do
                grep -q "^SELFTEST claude week off" "$4" && break
                sleep 0.1
            done
            kill -TERM $app
        fi
        wait $app; echo "status=$?"
        kill $tray
    ' sh "$brimwell" "${2:-}" "${3:-}" "$out" >"$out" 2>"$HOME/err"
    lines=$(grep -c '^SELFTEST .*: want ' "$out")
    last=$(grep '^SELFTEST' "$out" | tail -n 1)
    if [ "${3:-}" = term ]; then
        ok=$(grep -q '^SELFTEST claude week off' "$out" && [ "$last" != "SELFTEST done" ] && echo y)
    else
        ok=$([ "$lines" -eq 11 ] && [ "$last" = "SELFTEST done" ] && echo y)
    fi
    if [ -n "$ok" ] && grep -q '^status=0$' "$out" && ! grep -q MISMATCH "$out" && settings_kept
    then
        echo "ok: $1"
    else
        echo "FAILED: $1 ($lines sample lines, last: $last)"
        cat "$out" "$HOME/err" "$XDG_CONFIG_HOME/brimwell/settings.json"
        fail=1
    fi
}
export XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR HOME
unset CLAUDE_CONFIG_DIR
for how in tray window term; do
    HOME=$(mktemp -d)
    XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
    XDG_RUNTIME_DIR=$HOME/run
    mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/brimwell" && chmod 700 "$XDG_RUNTIME_DIR"
    echo "$mine" >"$XDG_CONFIG_HOME/brimwell/settings.json"
    case $how in
    tray) run "self-test on the tray" ;;
    window) run "self-test on the window" window ;;
    term) run "self-test ended by SIGTERM half-way" "" term ;;
    esac
    rm -rf "$HOME"
done
exit $fail
