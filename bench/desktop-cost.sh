#!/usr/bin/env bash
# What Brimwell's dials cost the whole desktop session, not only Brimwell: the CPU time of every
# process of a headless session (X server, panel and its plugin processes, session bus,
# Brimwell) over BENCH_SECONDS (20) with the dials animated (the default settings) and with
# still dials, each minus the same session before Brimwell started. Each host runs on a private
# session bus with a temporary home holding limits at 42 % and 87 %.
#
#   bench/desktop-cost.sh [BUILD_DIR] [HOST...]   (defaults: build/release; xfce trayer)
#
# Hosts: xfce (xfce4-panel, notifier items), lxqt (lxqt-panel), plasma (plasmashell), trayer
# (XEmbed). Needs xvfb and the host's packages (xfce4-panel xfwm4, lxqt-panel openbox,
# plasma-workspace breeze openbox, trayer).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --inside ]; then
    build=$2 host=$3
    seconds=${BENCH_SECONDS:-20}
    source "$here/scripts/desktop-session.sh"
    ds_begin
    ds_xvfb
    case "$host" in
        xfce) ds_xfce ;;
        lxqt) ds_lxqt ;;
        trayer) ds_trayer ;;
        plasma) ds_plasma ;;
    esac
    sleep 3
    hz=$(getconf CLK_TCK)
    window() { ds_cpu_window "$seconds"; }
    idle=$(window)
    ds_home
    ds_brimwell "$build/src/app/brimwell"
    sleep 8 # start, first scan, the arrivals
    animated=$(window)
    echo '{"animateWaves": false}' >"$HOME/.config/brimwell/settings.json"
    sleep 3
    still=$(window)
    awk -v h="$host" -v i="$idle" -v a="$animated" -v s="$still" -v hz="$hz" -v t="$seconds" '
        function pct(x) { return 100 * x / hz / t }
        BEGIN {
            printf "%-7s session idle %5.2f %%; with Brimwell: dials animated %+5.2f %%, still %+5.2f %% of one core (%d s)\n",
                h, pct(i), pct(a - i), pct(s - i), t
        }'
    exit 0
fi

build=${1:-build/release}
shift || true
hosts=("$@")
[ ${#hosts[@]} -gt 0 ] || hosts=(xfce trayer)
for host in "${hosts[@]}"; do
    dbus-run-session -- bash "$0" --inside "$(cd "$build" && pwd)" "$host" 2>/dev/null
done
