#!/usr/bin/env bash
# What counting costs the running tray program: resident memory per reply added to a running
# instance (200,000 replies streamed over three lines of about 1.1 KB each, as Claude Code logs
# them, written at once and trickling in over about three minutes, and at once with every four
# replies dated the same millisecond), and the CPU of the idle program with 20,000 log files
# whose folders it watches. Runs the real program under Xvfb with an XEmbed tray (trayer), each
# time in a fresh temporary home, with still dials so that the animation does not count.
#
#   bench/usage-app-bench.sh [BUILD_DIR]    (default: build/release)
set -euo pipefail
build=${1:-build/release}
brimwell=$build/src/app/brimwell
replies=$build/bench/brimwell-replies
seconds=${BENCH_SECONDS:-60}

source "$(dirname "$0")/tray-session.sh"
# A home with still dials, so that the animation does not count, and a log folder.
new_log_home() {
    local h
    h=$(new_home)
    mkdir -p "$h/.claude/projects"
    echo '{"loginDefaultApplied": true, "animateWaves": false}' >"$h/.config/brimwell/settings.json"
    echo "$h"
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
# Waits until the resident size has not grown for three seconds in a row.
settle() {
    local last=0 steady=0 now
    for _ in $(seq 1 300); do
        sleep 1
        now=$(rss "$1")
        if [ "$now" -le "$last" ]; then steady=$((steady + 1)); else steady=0; fi
        last=$now
        [ $steady -ge 3 ] && return
    done
}

measure_memory() { # measure_memory NAME BATCHES PAUSE [SHARING]
    local h pid before after
    h=$(new_log_home)
    "$replies" "$h/.claude/projects" 1000 20 # a running instance has counted replies before
    pid=$(start "$h"); pids+=("$pid")
    sleep 5
    settle "$pid"
    before=$(rss "$pid")
    "$replies" "$h/.claude/projects" 200000 100 "$2" "$3" "${4:-1}"
    sleep 3
    settle "$pid"
    after=$(rss "$pid")
    kill "$pid"
    awk -v n="$1" -v b="$before" -v a="$after" \
        'BEGIN { printf "%-48s %6.1f B per reply (%.1f MB before, %.1f MB after)\n",
                 n, (a - b) * 1024 / 200000, b / 1024, a / 1024 }'
}

echo "brimwell: $brimwell"
measure_memory "200,000 replies written at once" 1 0
measure_memory "200,000 replies trickling in for 3 minutes" 720 0.25
measure_memory "200,000 replies at once, four to a millisecond" 1 0 4

h=$(new_log_home)
"$replies" "$h/.claude/projects" 100000 20000
pid=$(start "$h"); pids+=("$pid")
sleep 10
settle "$pid"
watches=$(cat /proc/"$pid"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true)
before=$(cpu_all "$pid")
sleep "$seconds"
after=$(cpu_all "$pid")
kill "$pid"
folders=$(find "$h/.claude/projects" -type d | wc -l)
awk -v t=$((after - before)) -v s="$seconds" -v w="$watches" -v f="$folders" \
    'BEGIN { printf "%-48s %6.3f %% of one core (%.1f ms in %d s; %d watches, %d log folders)\n",
             "idle with 20,000 log files", t / s / 1e7, t / 1e6, s, w, f }'
