#!/usr/bin/env bash
# How soon a change reaches the running tray program: from the status-line script writing a new
# share to the notifier item's new tooltip, and from a reply appended to a session log to the
# new share of an own limit in tokens in the tooltip (the store's new totals; the panel redraws
# from the same publication). 20 changes each, at random moments of the program's timers; p50
# and p95 (the goal: p95 under 0.5 s). The program runs under Xvfb in a temporary home, on a
# session bus of its own where the benchmark plays the StatusNotifierWatcher and its host.
#
#   bench/latency-bench.sh [BUILD_DIR] [BRIMWELL] [CHANGES]
#       (defaults: build/release, its brimwell, 20)
# Needs dbus-run-session and xvfb-run (scripts/install-deps.sh installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/release}
brimwell=${2:-$build/src/app/brimwell}
changes=${3:-20}
exec dbus-run-session --config-file="$root/tests/support/private-bus.conf" -- \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/bench/brimwell-latency" "$brimwell" "$root/resources/quillmark-statusline.sh" "$changes"
