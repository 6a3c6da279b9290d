#!/usr/bin/env bash
# What status bars following the tray over D-Bus cost it: the tray's CPU time, idle and during
# a burst of changes, without and with five `brimwell --watch --format waybar` clients attached,
# and the clients' own. Runs the real program on a private session bus under Xvfb with an XEmbed
# tray (trayer), still dials (so the picture costs nothing), in a temporary home holding a
# generated log tree; the burst is Claude Code's status line run ten times a second with a new
# share each time. The processes' own CPU time (their threads' schedstat) over a fixed window is
# measured, so that other load on the machine disturbs the figures little.
#
#   bench/watch-bench.sh [BUILD_DIR] [TREE_SIZE]    (defaults: build/release, 50M)
#
# BENCH_SECONDS sets each window (20 s by default).
if [ -z "${WATCH_BENCH_BUS:-}" ]; then
    # A bus that starts no installed service: the desktop's own would add their load.
    exec env WATCH_BENCH_BUS=1 dbus-run-session \
        --config-file="$(dirname "$0")/../tests/support/private-bus.conf" -- bash "$0" "$@"
fi
set -euo pipefail
build=${1:-build/release}
tree=${2:-50M}
brimwell=$build/src/app/brimwell
loggen=$build/bench/brimwell-loggen
seconds=${BENCH_SECONDS:-20}
here=$(cd "$(dirname "$0")/.." && pwd)

source "$(dirname "$0")/tray-session.sh"
h=$(new_home)
echo '{"loginDefaultApplied": true, "animateWaves": false}' >"$h/.config/brimwell/settings.json"
generated=$(TMPDIR="$h" "$loggen" "$tree" 7) || { echo "brimwell-loggen failed" >&2; exit 1; }
mv "$(echo "$generated" | sed -n 's/.*"home": "\(.*\)".*/\1/p')/.claude" "$h/"
cp "$here/resources/quillmark-statusline.sh" "$h/.claude/quillmark-statusline.sh"
statusline() { # statusline PERCENT: Claude Code runs the status line with this 5-hour share
    printf '{"session_id":"s1","rate_limits":{"five_hour":{"used_percentage":%s,"resets_at":%s},"seven_day":{"used_percentage":30,"resets_at":%s}}}' \
        "$1" $(($(date +%s) + 9000)) $(($(date +%s) + 200000)) |
        HOME="$h" sh "$h/.claude/quillmark-statusline.sh" >/dev/null
}
statusline 10

tray=$(start "$h"); pids+=("$tray")
for _ in $(seq 300); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:io.github.brimwell.brimwell 2>/dev/null |
        grep -q true && break
    sleep 0.2
done
sleep 10 # the first scan of the tree, then quiet

clients=()
lines() { local n=0 f; for f in "$h"/watch-*.out; do [ -e "$f" ] && n=$((n + $(wc -l <"$f"))); done; echo $n; }
cpu_of() { local sum=0 p; for p in "$@"; do sum=$((sum + $(cpu_all "$p"))); done; echo $sum; }
# window NAME [burst]: the tray's and the clients' CPU over one window, and the lines printed.
window() {
    local burst=${2:-} t0 c0 l0 t1 c1 l1 loop=""
    l0=$(lines)
    t0=$(cpu_all "$tray"); c0=$(cpu_of "${clients[@]}")
    if [ -n "$burst" ]; then
        (for i in $(seq $((seconds * 10))); do statusline $((10 + i % 80)); sleep 0.1; done) &
        loop=$!
    fi
    sleep "$seconds"
    t1=$(cpu_all "$tray"); c1=$(cpu_of "${clients[@]}")
    l1=$(lines)
    [ -n "$loop" ] && { kill "$loop" 2>/dev/null || true; wait "$loop" 2>/dev/null || true; }
    awk -v n="$1" -v t=$((t1 - t0)) -v c=$((c1 - c0)) -v s="$seconds" -v k=${#clients[@]} \
        -v l=$((l1 - l0)) 'BEGIN {
            printf "%-34s tray %6.3f %% of a core", n, t / s / 1e7
            if (k) printf ", %d clients %6.3f %% together, %d lines", k, c / s / 1e7, l
            printf "\n" }'
}

echo "brimwell: $brimwell, tree: $tree, windows of $seconds s"
window "idle, no client"
window "burst, no client" burst
for i in 1 2 3 4 5; do
    env -u CLAUDE_CONFIG_DIR HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_CACHE_HOME="$h/.cache" \
        XDG_RUNTIME_DIR="$h/run" "$brimwell" --watch --format waybar >"$h/watch-$i.out" 2>/dev/null &
    clients+=($!); pids+=($!)
done
sleep 3
window "idle, five --watch clients"
window "burst, five --watch clients" burst
