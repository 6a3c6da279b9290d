#!/usr/bin/env bash
# Trays that come after Brimwell, as at login, and that restart, on real hosts under Xvfb, each on
# a private session bus in a temporary home with limits at 42 % and 87 %:
# - xfce4-panel started 6 s after Brimwell: Brimwell first shows its own window; then both dials
#   are registered with the panel's watcher and drawn in its tray, in order, and the window is
#   gone; the panel killed and started again gets both dials back, and no window is left;
# - trayer (XEmbed) started 6 s after Brimwell: both dials embedded and drawn, in order, the window
#   gone; trayer killed and started again holds them again;
# - trayer in an X session without a session bus: both dials embedded all the same.
# Every step waits for what it needs (a window, the items, the icons) for up to 30 s.
# Usage: late-tray-test.sh PATH/TO/brimwell   (exits 77 when a host or a tool is missing)
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dbus-run-session Xvfb xfce4-panel xfwm4 xfconf-query trayer import convert xdotool \
    xprop; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh"; exit 77; }
done
if [ "${1:-}" != --inside ]; then
    status=0
    # XFCE's settings service starts on its bus; trayer's session needs no service at all.
    dbus-run-session -- bash "$0" --inside xfce "$1" || status=1
    dbus-run-session --config-file="$here/tests/support/private-bus.conf" -- \
        bash "$0" --inside trayer "$1" || status=1
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus bash "$0" --inside nobus "$1" || status=1
    exit "$status"
fi
host=$2
brimwell=$3
source "$here/scripts/desktop-session.sh"
late=6  # seconds between Brimwell and the panel, as autostart at login leaves them

ds_begin
ds_xvfb 1280x800
ds_home

# bar NAME: the dials found at the right end of the bar along the top, once there are two.
bar() {
    local found=0
    for _ in $(seq 60); do
        ds_shot "$DS/$1.png" 240x28+1040+0
        ds_dials "$DS/$1.png" >"$DS/$1.txt"
        found=$(wc -l <"$DS/$1.txt")
        [ "$found" -eq 2 ] && break
        sleep 0.5
    done
    echo "$1: $(tr '\n' ';' <"$DS/$1.txt")"
}

# icons NAME: the colours of each icon the XEmbed tray holds, left first, once it holds two:
# the 5-hour dial at 42 % is yellow-green, the week at 87 % red.
icons() {
    ds_wait 30 two_icons
    ds_shot "$DS/$1.png"
    ds_embedded | while read -r x y w h; do
        convert "$DS/$1.png" -crop "${w}x${h}+${x}+${y}" +repage "$DS/icon.png"
        ds_dials "$DS/icon.png" | awk '{ green += $3; red += $4 } END { print green + 0, red + 0 }'
    done >"$DS/$1.txt"
    echo "$1: $(tr '\n' ';' <"$DS/$1.txt")"
}
icons_ok() {
    local name=$1 green1 red1 green2 red2
    ds_check "$name: two icons in the tray" [ "$(wc -l <"$DS/$name.txt")" -eq 2 ]
    read -r green1 red1 < <(sed -n 1p "$DS/$name.txt")
    read -r green2 red2 < <(sed -n 2p "$DS/$name.txt")
    ds_check "$name: the 5-hour dial (yellow-green) on the left" [ "${green1:-0}" -gt "${red1:-0}" ]
    ds_check "$name: the week dial (red) on the right" [ "${red2:-0}" -gt "${green2:-0}" ]
}

has_window() { [ -n "$(ds_status_window)" ]; }
no_window() { [ -z "$(ds_status_window)" ]; }
two_items() { [ "$(ds_tray_items)" -eq 2 ]; }
two_icons() { [ "$(ds_embedded | wc -l)" -eq 2 ]; }

case "$host" in
    xfce)
        ds_xfce_setup
        ds_brimwell "$brimwell"
        ds_check "xfce: before the panel, its own window shows" ds_wait 30 has_window
        sleep "$late"
        ds_check "xfce: the panel starts" ds_xfce_panel
        ds_check "xfce: both dials registered with the panel's watcher" ds_wait 30 two_items
        # (The window stands over the right end of the bar: the bar is looked at without it.)
        if ds_check "xfce: its own window closes" ds_wait 30 no_window; then
            bar late
            ds_dials_ok late "$DS/late.txt"
        fi

        kill "$DS_PANEL"
        ds_check "xfce: the panel ends" ds_wait 30 sh -c '! kill -0 "$1" 2>/dev/null' sh "$DS_PANEL"
        ds_check "xfce: the panel starts again" ds_xfce_panel
        ds_check "xfce: both dials registered again" ds_wait 30 two_items
        if ds_check "xfce: no window of its own" no_window; then
            bar restarted
            ds_dials_ok restarted "$DS/restarted.txt"
        fi
        ;;
    trayer)
        ds_brimwell "$brimwell"
        ds_check "trayer: before the tray, its own window shows" ds_wait 30 has_window
        sleep "$late"
        ds_trayer
        tray=$!
        icons late
        icons_ok late
        ds_check "trayer: its own window closes" ds_wait 30 no_window

        kill "$tray"
        ds_check "trayer: the tray ends" ds_wait 30 sh -c '! kill -0 "$1" 2>/dev/null' sh "$tray"
        ds_trayer
        icons restarted
        icons_ok restarted
        ds_check "trayer: no window of its own" no_window
        ;;
    nobus)
        ds_trayer
        ds_brimwell "$brimwell"
        icons nobus
        icons_ok nobus
        ds_check "nobus: no window of its own" no_window
        ;;
esac
[ "$DS_FAILED" = 0 ] || { echo "brimwell said:"; cat "$DS/brimwell.log"; }
[ -n "${DS_KEEP:-}" ] && echo "pictures in $DS"
exit "$DS_FAILED"
