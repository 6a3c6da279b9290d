#!/usr/bin/env bash
# What the running tray program costs: CPU over 60 s with two animated dials (served from the
# frame cache), CPU with still dials (the slow timer), and resident memory after the first scan
# of a generated log tree. Runs the real program under Xvfb with an XEmbed tray (trayer), each
# time in a fresh temporary home.
#
#   bench/tray-bench.sh [BUILD_DIR] [TREE_SIZE]    (defaults: build/release, 1G)
#
# BRIMWELL_STATUS=window in the environment measures the window backend instead.
set -euo pipefail
build=${1:-build/release}
tree=${2:-1G}
brimwell=$build/src/app/brimwell
loggen=$build/bench/brimwell-loggen
seconds=${BENCH_SECONDS:-60}

source "$(dirname "$0")/tray-session.sh"
measure_cpu() { # measure_cpu NAME SETTINGS_JSON
    local h pid before after
    h=$(new_home)
    echo "$2" >"$h/.config/brimwell/settings.json"
    pid=$(start "$h"); pids+=("$pid")
    sleep 8 # launch, first scan, one full wave cycle rendered into the cache
    before=$(cpu_all "$pid")
    sleep "$seconds"
    after=$(cpu_all "$pid")
    kill "$pid"
    awk -v n="$1" -v t=$((after - before)) -v s="$seconds" \
        'BEGIN { printf "%-36s %6.3f %% of one core (%.1f ms in %d s)\n", n, t / s / 1e7, t / 1e6, s }'
}

echo "brimwell: $brimwell, status item: ${BRIMWELL_STATUS:-tray}"
# Nothing reported: two blank dials whose wisps move, so the fast timer runs all along.
measure_cpu "two animated dials (fast timer)" '{"loginDefaultApplied": true}'
measure_cpu "two still dials (slow timer)" '{"loginDefaultApplied": true, "animateWaves": false}'

h=$(new_home)
echo '{"loginDefaultApplied": true}' >"$h/.config/brimwell/settings.json"
generated=$(TMPDIR="$h" "$loggen" "$tree" 7) || { echo "brimwell-loggen failed" >&2; exit 1; }
logs=$(echo "$generated" | sed -n 's/.*"home": "\(.*\)".*/\1/p')
mv "$logs/.claude" "$h/"
sync
pid=$(start "$h"); pids+=("$pid")
# The first scan is over once the resident size stops growing for two seconds.
last=0; steady=0
for _ in $(seq 1 120); do
    sleep 1
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    if [ "$rss" -le "$last" ]; then steady=$((steady + 1)); else steady=0; fi
    last=$rss
    [ $steady -ge 2 ] && break
done
awk '/VmRSS|VmHWM/ {printf "%-36s %6.1f MB\n", "after the first scan of '"$tree"': " $1, $2 / 1024}' \
    "/proc/$pid/status"
kill "$pid"
