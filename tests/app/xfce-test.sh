#!/usr/bin/env bash
# Brimwell in a real XFCE panel (xfce4-panel's status tray under Xvfb, on a private session bus,
# in a temporary home with limits at 42 % and 87 %): both dials show, the 5-hour dial left of the
# week dial, each dial's outline stands out from the light bar and, once the panel turns dark,
# from the dark one; a click on a dial opens the popup below the panel, fully on screen, and
# Escape closes it.
# Usage: xfce-test.sh PATH/TO/brimwell   (exits 77 when xfce4-panel or a tool is missing)
set -u
brimwell=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dbus-run-session Xvfb xfce4-panel xfwm4 xfconf-query import convert xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh"; exit 77; }
done
if [ "${1:-}" != --inside ]; then exec dbus-run-session -- bash "$0" --inside "$brimwell"; fi
brimwell=$2
source "$here/scripts/desktop-session.sh"

ds_begin
ds_xvfb 1280x800
ds_xfce || { echo "FAILED: xfce4-panel's tray did not start"; exit 1; }
ds_home
ds_brimwell "$brimwell"
two_items() { [ "$(ds_tray_items)" -eq 2 ]; }
ds_check "both dials registered with the panel's watcher" ds_wait 30 two_items

# bar NAME LOOK: the dials found on the right end of the panel, once the bar has turned LOOK
# (light or dark) and two dials with outlines show on it, drawn for that bar (or 30 s have
# passed; the checks then say what is wrong).
bar() {
    for _ in $(seq 60); do
        ds_shot "$DS/$1.png" 240x28+1040+0
        ds_dials "$DS/$1.png" >"$DS/$1.txt"
        [ "$(look "$DS/$1.png")" = "$2" ] &&
            [ "$(awk '$5 >= 10' "$DS/$1.txt" | wc -l)" -eq 2 ] && break
        sleep 0.5
    done
    echo "$1: $(tr '\n' ';' <"$DS/$1.txt")"
}
# look PNG: "dark" or "light", the bar's colour at its top left pixel.
look() {
    convert "$1" -crop 1x1+0+0 -format '%[fx:lightness < 0.5 ? 1 : 0]' info: |
        sed 's/^1$/dark/; s/^0$/light/'
}
popup_shows() { read -r _ _ w _ < <(ds_popup) && [ "${w:-0}" -gt 64 ]; }
no_popup() { [ -z "$(ds_popup)" ]; }

bar light light
ds_dials_ok light "$DS/light.txt"
xfconf-query -c xfce4-panel -p /panels/dark-mode -n -t bool -s true
bar dark dark
ds_dials_ok dark "$DS/dark.txt"

# A click on the 5-hour dial: the popup under the panel, on screen; Escape closes it.
left=$(sed -n 1p "$DS/dark.txt" | awk '{ print 1040 + int(($1 + $2) / 2) }')
xdotool mousemove "$left" 14 click 1
ds_wait 30 popup_shows
ds_shot "$DS/popup.png"
read -r x y w h < <(ds_popup)
echo "popup: ${x:-none} ${y:-} ${w:-} ${h:-}"
ds_check "a click opens the popup" [ -n "${x:-}" ]
if [ -n "${x:-}" ]; then
    ds_check "the popup is below the panel" [ "$y" -ge 28 ]
    ds_check "the popup is on screen" [ "$x" -ge 0 -a $((x + w)) -le 1280 -a $((y + h)) -le 800 ]
    xdotool key Escape
    ds_check "Escape closes it" ds_wait 30 no_popup
fi
[ "$DS_FAILED" = 0 ] || { echo "brimwell said:"; cat "$DS/brimwell.log"; }
[ -n "${DS_KEEP:-}" ] && echo "pictures in $DS"
exit "$DS_FAILED"
