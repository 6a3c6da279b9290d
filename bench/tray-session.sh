# Sourced by the tray program's benchmarks: an Xvfb screen with an XEmbed tray (trayer) along
# the top, fresh temporary homes for the program, and the helpers to run and measure it there.
# Needs `brimwell` set to the program; ends everything it started, and removes the homes, on exit.
disp=":$((50 + RANDOM % 40))"
pids=()
homes=$(mktemp -d) # every home lives in here: new_home runs in a subshell, $(new_home)
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$homes"
}
trap cleanup EXIT
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
DISPLAY=$disp trayer --edge top --align right --widthtype request --height 24 \
    --transparent false --tint 0xdddddd --SetDockType true >/dev/null 2>&1 & pids+=($!)
sleep 1

new_home() { # prints a fresh home with its runtime and settings folders
    local h
    h=$(mktemp -d "$homes/home.XXXXXX")
    mkdir -p "$h/run" "$h/.config/brimwell" && chmod 700 "$h/run"
    echo "$h"
}
start() { # start HOME: runs brimwell there, prints its pid
    env -u CLAUDE_CONFIG_DIR DISPLAY="$disp" HOME="$1" XDG_CONFIG_HOME="$1/.config" \
        XDG_CACHE_HOME="$1/.cache" XDG_RUNTIME_DIR="$1/run" "$brimwell" >/dev/null 2>&1 &
    echo $!
}
# CPU time in nanoseconds of all the process's threads.
cpu_all() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%d", sum }'; }
