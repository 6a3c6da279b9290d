#!/bin/sh
# Start-up as a user meets it: without a desktop, a first and a second launch, the autostart
# entry written once, and SIGTERM. Runs the real program in a temporary home; the launches
# that need a display run under Xvfb (started here through xvfb-run).
# Usage: startup-test.sh PATH/TO/brimwell
set -u
brimwell=$1
fail=0
check() { # check DESCRIPTION CONDITION...
    what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset BRIMWELL_ALLOW_SECOND BRIMWELL_SELFTEST QT_QPA_PLATFORM

# No display at all, and a display that cannot be reached: a sentence, status 1, no abort.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$brimwell" 2>&1); status=$?
check "no display: status 1" [ "$status" -eq 1 ]
check "no display: the explanation" [ "$out" = "Brimwell needs a desktop session (X11 or Wayland); try brimwell --report" ]
out=$(env -u WAYLAND_DISPLAY DISPLAY=:97 "$brimwell" 2>&1); status=$?
check "unreachable display: status 1" [ "$status" -eq 1 ]
check "unreachable display: the explanation only" [ "$out" = "Brimwell needs a desktop session (X11 or Wayland); try brimwell --report" ]
check "nothing written without a desktop" [ ! -e "$XDG_CONFIG_HOME/autostart/brimwell.desktop" ]

# Under Xvfb: the first launch runs and writes the autostart entry; a second one leaves at once.
xvfb-run -a sh -c '
    brimwell=$1
    "$brimwell" & first=$!
    i=0; while [ ! -e "$XDG_CONFIG_HOME/autostart/brimwell.desktop" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
    start=$(date +%s%N)
    "$brimwell"; second=$?
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "second=$second took=${took}ms"
    rm "$XDG_CONFIG_HOME/autostart/brimwell.desktop"
    kill -TERM $first; wait $first; echo "first=$?"
    "$brimwell" & third=$!
    sleep 2
    [ -e "$XDG_CONFIG_HOME/autostart/brimwell.desktop" ] && echo "rewritten" || echo "not rewritten"
    kill -INT $third; wait $third; echo "third=$?"
' sh "$brimwell" >"$home/xvfb.log" 2>&1
cat "$home/xvfb.log"
check "second launch exits 0" grep -q "^second=0 " "$home/xvfb.log"
took=$(sed -n 's/.*took=\([0-9]*\)ms/\1/p' "$home/xvfb.log")
check "second launch within a second (${took:-?} ms)" [ "${took:-9999}" -lt 1000 ]
check "SIGTERM quits with 0" grep -q "^first=0$" "$home/xvfb.log"
check "SIGINT quits with 0" grep -q "^third=0$" "$home/xvfb.log"
check "autostart entry written on the first launch only" grep -q "^not rewritten$" "$home/xvfb.log"
check "login default recorded" grep -q '"loginDefaultApplied": true' "$XDG_CONFIG_HOME/brimwell/settings.json"

[ $fail -eq 0 ] && echo "startup: all passed"
exit $fail
