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
user=$(mktemp -d)
trap 'rm -rf "$home" "$user"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run"
unset CLAUDE_CONFIG_DIR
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
# A platform plugin the session names that Qt does not have (Wayland without qt6-wayland): that
# is said, not that there is no desktop.
out=$(env -u WAYLAND_DISPLAY -u DISPLAY QT_QPA_PLATFORM=nosuchplugin "$brimwell" 2>&1); status=$?
check "missing plugin: status 1" [ "$status" -eq 1 ]
check "missing plugin: named" [ "$out" = "Brimwell can't find Qt's \"nosuchplugin\" platform plugin that this session asks for" ]
check "nothing written without a desktop" [ ! -e "$XDG_CONFIG_HOME/autostart/brimwell.desktop" ]

# Under Xvfb, on a bus of its own: the first launch runs and writes the autostart entry; a second
# one leaves by itself (within a generous bound; how fast is for benchmarks, its time is only
# printed).
dbus-run-session --config-file="$(dirname "$0")/../support/private-bus.conf" -- xvfb-run -a sh -c '
    brimwell=$1
    "$brimwell" & first=$!
    i=0; while [ ! -e "$XDG_CONFIG_HOME/autostart/brimwell.desktop" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
    start=$(date +%s%N)
    timeout 30 "$brimwell"; second=$?
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "second=$second took=${took}ms"
    rm "$XDG_CONFIG_HOME/autostart/brimwell.desktop"
    kill -TERM $first; wait $first; echo "first=$?"
    # With its own window, which shows once it has started (past the autostart decision).
    BRIMWELL_STATUS=window "$brimwell" & third=$!
    i=0; while [ -z "$(xdotool search --onlyvisible --class brimwell 2>/dev/null)" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
    [ -e "$XDG_CONFIG_HOME/autostart/brimwell.desktop" ] && echo "rewritten" || echo "not rewritten"
    kill -INT $third; wait $third; echo "third=$?"
' sh "$brimwell" >"$home/xvfb.log" 2>&1
cat "$home/xvfb.log"
check "second launch exits 0" grep -q "^second=0 " "$home/xvfb.log"
check "SIGTERM quits with 0" grep -q "^first=0$" "$home/xvfb.log"
check "SIGINT quits with 0" grep -q "^third=0$" "$home/xvfb.log"
check "autostart entry written on the first launch only" grep -q "^not rewritten$" "$home/xvfb.log"
check "login default recorded" grep -q '"loginDefaultApplied": true' "$XDG_CONFIG_HOME/brimwell/settings.json"

# As an ordinary user, where permissions count (root reads and writes past them, so as root the
# launches run as nobody): a settings file the user cannot read survives a start byte for byte
# and leaves the autostart entry unwritten; the temporary files of a killed settings write are
# gone after a start; with a runtime folder that is not writable, the lock moves to the cache
# folder and a second launch leaves; with neither, Brimwell says so and runs.
conf="$user/.config/brimwell"
mkdir -p "$conf" "$user/run" "$user/no-cache"
mine='{"dial.week": false, "own.amount": 55, "show.chart": false}'
printf '%s' "$mine" >"$conf/settings.json"
chmod 000 "$conf/settings.json"
touch "$conf/.settings.json.a8Kz0Q" "$conf/.settings.json.Zq01Xy" "$conf/.settings.json.keep"
chmod 500 "$user/run" "$user/no-cache"
as_user=
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$user"
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
# The launches below are bounded, so that one that hangs fails the checks with its output shown
# instead of running into ctest's timeout silently.
timeout -k 5 150 xvfb-run -a sh -c '
    brimwell=$1 user=$2 as_user=$3
    cp "$XAUTHORITY" "$user/.Xauthority" && chown "$(stat -c %u "$user")" "$user/.Xauthority"
    launch() { # launch CACHE-HOME [VARIABLE=VALUE]: the program as the user, in the background
        env ${2:+"$2"} HOME="$user" XDG_CONFIG_HOME="$user/.config" XDG_CACHE_HOME="$1" \
            XDG_STATE_HOME="$user/.local/state" \
            XDG_RUNTIME_DIR="$user/run" XAUTHORITY="$user/.Xauthority" $as_user "$brimwell" &
    }
    launch "$user/.cache" 2>"$user/first.err"; first=$!
    # It holds the lock once it has removed the leftovers of a killed settings write.
    i=0; while [ -e "$user/.config/brimwell/.settings.json.a8Kz0Q" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
    launch "$user/.cache" 2>/dev/null; second=$!
    i=0; while kill -0 $second 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
    if kill -0 $second 2>/dev/null; then echo "second runs too"; kill -TERM $second; fi
    kill -0 $first && echo "first runs"
    wait $second; echo "second=$?"
    kill -TERM $first; wait $first; echo "first=$?"
    # With its own window, which shows once it runs.
    launch "$user/no-cache" BRIMWELL_STATUS=window 2>"$user/third.err"; third=$!
    i=0; while [ -z "$(xdotool search --onlyvisible --class brimwell 2>/dev/null)" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done
    kill -0 $third && echo "third runs"
    kill -TERM $third; wait $third; echo "third=$?"
' sh "$brimwell" "$user" "$as_user" >"$user/xvfb.log" 2>&1
cat "$user/xvfb.log" "$user/first.err" "$user/third.err"
check "unreadable settings survive a start byte for byte" sh -c \
    '[ "$(cat "$1")" = "$2" ] && [ "$(stat -c %a "$1")" = 0 ]' sh "$conf/settings.json" "$mine"
check "nothing set aside or added beside them" \
    [ "$(ls -A "$conf" | tr '\n' ' ')" = ".settings.json.keep settings.json " ]
check "no autostart entry after settings that could not be read" \
    [ ! -e "$user/.config/autostart/brimwell.desktop" ]
check "unwritable runtime folder: the lock in the cache folder" [ -e "$user/.cache/brimwell/brimwell.lock" ]
check "unwritable runtime folder: the first launch runs" grep -q "^first runs$" "$user/xvfb.log"
check "unwritable runtime folder: the second leaves with 0" grep -q "^second=0$" "$user/xvfb.log"
check "no lock problem said while the cache folder holds it" \
    sh -c '! grep -q "lock" "$1"' sh "$user/first.err"
check "no folder for the lock: said on stderr" \
    grep -q "^Brimwell can't take its lock against a second copy (.*); it runs without it$" "$user/third.err"
check "no folder for the lock: runs all the same" grep -q "^third runs$" "$user/xvfb.log"

[ $fail -eq 0 ] && echo "startup: all passed"
exit $fail
