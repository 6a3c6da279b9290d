#!/usr/bin/env bash
# Kills re-installs of the status line at random moments and checks, after each kill, that
# Claude Code's settings never point at a missing script. Runs in a temporary HOME.
#   bench/install-kill-loop.sh [PROGRAM] [RUNS]
# PROGRAM defaults to build/release/src/app/brimwell, RUNS to 200. Each run starts
# `brimwell --install-status-line` and kills it (SIGKILL) after a random delay between 0 and
# twice the time one install takes; then it looks at the settings and the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build/release/src/app/brimwell}
runs=${2:-200}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
unset CLAUDE_CONFIG_DIR

mkdir -p "$home/.claude"
printf '{"model": "opus", "statusLine": {"type": "command", "command": "echo old"}}\n' \
    >"$home/.claude/settings.json"
"$program" --install-status-line >/dev/null

# How long one install takes, in microseconds (the mean of 20).
start=$(date +%s%N)
for _ in $(seq 20); do "$program" --install-status-line >/dev/null; done
per_install=$((($(date +%s%N) - start) / 20000))

script="$home/.claude/quillmark-statusline.sh"
missing=0 killed=0 finished=0 temps_seen=0
for _ in $(seq "$runs"); do
    "$program" --install-status-line >/dev/null 2>&1 &
    pid=$!
    delay=$((RANDOM * RANDOM % (2 * per_install + 1)))
    sleep "$(printf '0.%06d' "$delay")"
    kill -9 "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    if [ "$status" -eq 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    state=$("$program" --status-line-state | head -1)
    if [ "$state" = installed ] && { [ ! -f "$script" ] || [ ! -x "$script" ]; }; then
        missing=$((missing + 1))
    fi
    if compgen -G "$home/.claude/.quillmark-statusline.sh.*" >/dev/null; then
        temps_seen=$((temps_seen + 1))
    fi
done

# One install that runs to its end cleans up what killed runs left.
"$program" --install-status-line >/dev/null
left=$(find "$home/.claude" -maxdepth 1 -name '.quillmark-statusline.sh.*' | wc -l)

echo "one install: ${per_install} us"
echo "runs: $runs, killed before they ended: $killed, ended on their own: $finished"
echo "settings pointing at a missing or non-executable script after a kill: $missing"
echo "runs after which a temporary script file was left: $temps_seen"
echo "temporary script files left after one more install: $left"
[ "$missing" -eq 0 ] && [ "$left" -eq 0 ]
