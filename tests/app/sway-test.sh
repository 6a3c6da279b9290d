#!/usr/bin/env bash
# Brimwell on Wayland in sway with waybar (headless, as an ordinary user, on a private session
# bus, in a temporary home with limits at 42 % and 87 %): both dials show in waybar's tray, the
# 5-hour dial left of the week dial, and each dial's outline stands out from a dark bar (drawn for
# the dark bars of wlroots compositors) and from a light one (with "tray.appearance" "light").
# Given a program that clicks through a virtual pointer (tests/app/wayland), a click on the first
# dial opens the popup as a window titled Brimwell that lies on screen below waybar, and Escape
# (typed by wtype) closes it; the same for Brimwell on X11 there (Xwayland), whose popup must not
# cover the bar either.
# A third session shows `brimwell --watch --format waybar` as a custom module of waybar: its text
# is on the bar, and it changes after a status-line run (how long that took is printed; its
# pictures are watch-*.png).
# Usage: [SWAY_TEST_OUT=DIR] sway-test.sh PATH/TO/brimwell [PATH/TO/wayland-click]
#        (exits 77 when sway, waybar, grim or a tool is missing)
set -u
brimwell=$1 click=${2:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dbus-run-session sway waybar grim convert setpriv; do
    command -v "$tool" >/dev/null || { echo "missing $tool: install sway waybar grim"; exit 77; }
done
if [ -n "$click" ]; then
    for tool in wtype jq; do
        command -v "$tool" >/dev/null || { echo "missing $tool: install wtype jq"; exit 77; }
    done
fi
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    ls /usr/lib/*/qt6/plugins/platforms/libqwayland* >/dev/null 2>&1 ||
    { echo "missing qt6-wayland"; exit 77; }

# Whether a picture of the bar holds light text.
lit() { [ "$(convert "$1" -colorspace gray -threshold 60% -format '%[fx:mean>0.005]' info:)" = 1 ]; }

# As the session's user, on its private bus: waybar with a custom module fed by --watch beside
# the tray. Writes the bar before and after a status-line run (watch-before.png,
# watch-after.png) and the seconds the module took to change (watch.txt).
watch_session() {
    local brimwell=$1 out=$2 module=560x34+403+0
    source "$here/scripts/desktop-session.sh"
    DS=$XDG_RUNTIME_DIR DS_KEEP=1
    mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
    printf 'output HEADLESS-1 mode 1366x768\nexec waybar\n' >"$XDG_CONFIG_HOME/sway/config"
    printf '{"layer": "top", "position": "top", "height": 34, "modules-left": ["sway/workspaces"], "modules-center": ["custom/brimwell"], "modules-right": ["tray"], "custom/brimwell": {"exec": "%s --watch --format waybar", "return-type": "json"}}\n' \
        "$brimwell" >"$XDG_CONFIG_HOME/waybar/config"
    printf 'window#waybar { background: #202020; color: #ffffff; font-size: 15px; }\n' \
        >"$XDG_CONFIG_HOME/waybar/style.css"
    ds_home
    cp "$here/resources/quillmark-statusline.sh" "$HOME/.claude/quillmark-statusline.sh"
    # waybar's module starts with sway, before the tray: it counts the logs itself until the tray
    # takes its name on the bus, then follows it (and says so on standard error, in sway's log).
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway \
        >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
    DS_PIDS+=($!)
    trap ds_end EXIT
    for _ in $(seq 100); do ls "$XDG_RUNTIME_DIR"/wayland-? >/dev/null 2>&1 && break; sleep 0.2; done
    WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -1)")
    export WAYLAND_DISPLAY XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland
    ds_wait_watcher
    ds_brimwell "$brimwell"
    ds_wait 30 grep -q "following the running Brimwell" "$XDG_RUNTIME_DIR/sway.log" &&
        echo following >"$out/watch-follows.txt"
    # The module's area, once its text is there (it is empty until the first line comes).
    for _ in $(seq 100); do grim "$out/watch-before.png" && convert "$out/watch-before.png" -crop "$module" +repage "$out/watch-before.png" && lit "$out/watch-before.png" && break; sleep 0.2; done
    # Claude Code runs the status line with a new 5-hour share; the bar is looked at until the
    # module differs.
    local start end
    start=$(date +%s%N)
    printf '{"session_id":"s1","rate_limits":{"five_hour":{"used_percentage":91,"resets_at":%s},"seven_day":{"used_percentage":87,"resets_at":%s}}}' \
        $(($(date +%s) + 9000)) $(($(date +%s) + 200000)) | sh "$HOME/.claude/quillmark-statusline.sh" >/dev/null
    for _ in $(seq 300); do
        grim "$out/watch-after.png" && convert "$out/watch-after.png" -crop "$module" +repage "$out/watch-after.png"
        [ "$(compare -metric AE "$out/watch-before.png" "$out/watch-after.png" null: 2>&1)" != 0 ] && break
        sleep 0.05
    done
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 ))" >"$out/watch.txt"
    grim "$out/watch-bar.png"
    exit 0
}
[ "${1:-}" = --inside-watch ] && watch_session "$2" "$3"

# Brimwell on X11 in the same session (Xwayland, QT_QPA_PLATFORM=xcb), as a user whose Qt
# prefers X11 has it: after a click on its first dial at X, where sway put the popup
# (xwayland-popup.txt) and whether it is there after Escape (xwayland-after-escape.txt).
# Xwayland tells such a program the pointer is at the screen's centre and leaves the bar in the
# screen's work area, so a popup that placed itself covered the bar.
xwayland_popup() {
    local x=$1 sock display
    command -v Xwayland >/dev/null || return 0
    kill "$DS_BRIMWELL"
    wait "$DS_BRIMWELL" 2>/dev/null
    sock=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -1)
    # sway starts Xwayland and tells its children the display.
    swaymsg -s "$sock" exec "echo \$DISPLAY >$XDG_RUNTIME_DIR/display" >/dev/null
    for _ in $(seq 40); do [ -s "$XDG_RUNTIME_DIR/display" ] && break; sleep 0.25; done
    display=$(cat "$XDG_RUNTIME_DIR/display" 2>/dev/null)
    [ -n "$display" ] || return 0
    DISPLAY=$display QT_QPA_PLATFORM=xcb ds_brimwell "$brimwell"
    sleep 8
    "$click" "$x" 17 1366 768
    for _ in $(seq 20); do [ -n "$(popup)" ] && break; sleep 0.25; done
    sleep 1
    popup >"$out/xwayland-popup.txt"
    grim "$out/xwayland-popup.png"
    # Escape reaches the window that has the keyboard, which X11 hands on after sway focuses
    # the popup: typed again until the popup is gone, for a few seconds at most.
    for _ in $(seq 10); do
        wtype -k Escape
        for _ in $(seq 4); do [ -z "$(popup)" ] && break 2; sleep 0.25; done
    done
    popup >"$out/xwayland-after-escape.txt"
}

if [ "${1:-}" = --inside ]; then
    # As the session's user, on its private bus: one look ("dark" or "light") of the bar, and
    # with a click program the popup.
    brimwell=$2 look=$3 out=$4 click=${5:-}
    source "$here/scripts/desktop-session.sh"
    DS=$XDG_RUNTIME_DIR DS_KEEP=1  # the caller removes the folder
    mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
    printf 'output HEADLESS-1 mode 1366x768\nexec waybar\n' >"$XDG_CONFIG_HOME/sway/config"
    printf '{"layer": "top", "position": "top", "height": 34, "modules-left": ["sway/workspaces"], "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 6}}\n' \
        >"$XDG_CONFIG_HOME/waybar/config"
    bar=#202020
    [ "$look" = light ] && bar=#dddddd
    printf 'window#waybar { background: %s; } #tray { background: transparent; }\n' "$bar" \
        >"$XDG_CONFIG_HOME/waybar/style.css"
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway \
        >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
    DS_PIDS+=($!)
    trap ds_end EXIT
    for _ in $(seq 100); do ls "$XDG_RUNTIME_DIR"/wayland-? >/dev/null 2>&1 && break; sleep 0.2; done
    export WAYLAND_DISPLAY
    WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -1)")
    export XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland
    ds_wait_watcher
    ds_home
    [ "$look" = light ] && echo '{"tray.appearance": "light"}' >"$HOME/.config/brimwell/settings.json"
    ds_brimwell "$brimwell"
    # Both items registered, then both dials with their outlines drawn in the bar (30 s at most;
    # the checks then say what is wrong).
    two_items() { [ "$(ds_tray_items)" -eq 2 ]; }
    ds_wait 30 two_items
    for _ in $(seq 60); do
        grim "$XDG_RUNTIME_DIR/screen.png"
        convert "$XDG_RUNTIME_DIR/screen.png" -crop 160x34+1206+0 +repage "$out/$look.png"
        ds_dials "$out/$look.png" >"$out/$look.txt"
        [ "$(awk '$5 >= 10' "$out/$look.txt" | wc -l)" -eq 2 ] && break
        sleep 0.5
    done
    [ -n "$click" ] || exit 0
    # The popup: where sway put the window titled Brimwell after a click on the first dial, and
    # whether it is there after Escape.
    popup() {
        swaymsg -s "$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -1)" -r -t get_tree |
            jq -r '.. | objects | select(.name? == "Brimwell" and .visible?) |
                "\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height) \(.shell)"' | head -1
    }
    x=$(awk 'NR == 1 { print 1206 + int(($1 + $2) / 2) }' "$out/$look.txt")
    [ -n "$x" ] || exit 0
    "$click" "$x" 17 1366 768
    # Once sway has placed it: the same place twice in a row (30 s at most).
    last=
    for _ in $(seq 120); do
        now=$(popup)
        [ -n "$now" ] && [ "$now" = "$last" ] && break
        last=$now
        sleep 0.25
    done
    popup >"$out/popup.txt"
    grim "$out/popup.png"
    wtype -k Escape
    for _ in $(seq 120); do [ -z "$(popup)" ] && break; sleep 0.25; done
    popup >"$out/after-escape.txt"
    xwayland_popup "$x"
    exit 0
fi

# sway refuses to run as root: as root, the session runs as nobody, who must reach the program.
runas=()
[ "$(id -u)" = 0 ] && runas=(setpriv --reuid=65534 --regid=65534 --clear-groups)
"${runas[@]}" test -x "$brimwell" -a -r "$here/scripts/desktop-session.sh" ||
    { echo "the session's user cannot reach $brimwell"; exit 77; }

# The popup of Brimwell on Xwayland: a window on screen, its top below the bar (34 pixels).
xwayland_checks() {
    command -v Xwayland >/dev/null || { echo "xwayland: skipped, missing Xwayland"; return; }
    local px py pw ph shell
    read -r px py pw ph shell <"$out/xwayland-popup.txt" 2>/dev/null
    echo "xwayland popup: ${px:-none} ${py:-} ${pw:-} ${ph:-} ${shell:-};" \
        "after Escape: $(cat "$out/xwayland-after-escape.txt" 2>/dev/null)"
    ds_check "xwayland: a click on the dial opens the popup, an X11 window" \
        [ -n "${px:-}" -a "${shell:-}" = xwayland ]
    [ -n "${px:-}" ] || return
    ds_check "xwayland: the popup lies on screen, its top below the bar" \
        [ "$px" -ge 0 -a "$py" -ge 34 -a $((px + pw)) -le 1366 -a $((py + ph)) -le 768 ]
    ds_check "xwayland: Escape closes the popup" [ ! -s "$out/xwayland-after-escape.txt" ]
}

source "$here/scripts/desktop-session.sh"
# SWAY_TEST_OUT=DIR keeps the screenshots there.
out=${SWAY_TEST_OUT:-$(mktemp -d)}
[ -n "${SWAY_TEST_OUT:-}" ] || trap 'rm -rf "$out"' EXIT
mkdir -p "$out"
for look in dark light; do
    work=$(mktemp -d)
    mkdir -p "$work/home/.config" "$work/run"
    chmod 755 "$work" "$out"
    chown -R 65534:65534 "$work/home" "$work/run" "$out" 2>/dev/null
    chmod 700 "$work/run"
    "${runas[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
        XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
        dbus-run-session -- bash "$0" --inside "$brimwell" "$look" "$out" \
        "$([ "$look" = dark ] && echo "$click")" >/dev/null 2>&1
    rm -rf "$work"
    echo "$look: $(tr '\n' ';' <"$out/$look.txt" 2>/dev/null)"
    ds_dials_ok "$look" "$out/$look.txt"
done
# The --watch module in waybar: its text on the bar, changed after a status-line run.
work=$(mktemp -d)
mkdir -p "$work/home/.config" "$work/run"
chmod 755 "$work" "$out"
chown -R 65534:65534 "$work/home" "$work/run" "$out" 2>/dev/null
chmod 700 "$work/run"
"${runas[@]}" env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    dbus-run-session -- bash "$0" --inside-watch "$brimwell" "$out" >/dev/null 2>&1
rm -rf "$work"
echo "--watch module: changed $(cat "$out/watch.txt" 2>/dev/null || echo "?") ms after the status-line run"
ds_check "the --watch module's text is on the bar" lit "$out/watch-before.png"
ds_check "the --watch module follows the tray once it runs" [ -s "$out/watch-follows.txt" ]
ds_check "the --watch module changes after a status-line run" \
    [ -s "$out/watch-after.png" -a "$(compare -metric AE "$out/watch-before.png" "$out/watch-after.png" null: 2>&1)" != 0 ]

if [ -n "$click" ]; then
    # waybar is 34 pixels tall along the top of a 1366x768 screen.
    read -r px py pw ph _ <"$out/popup.txt" 2>/dev/null
    echo "popup: ${px:-none} ${py:-} ${pw:-} ${ph:-}; after Escape: $(cat "$out/after-escape.txt" 2>/dev/null)"
    ds_check "a click on the dial opens the popup" [ -n "${px:-}" ]
    if [ -n "${px:-}" ]; then
        ds_check "the popup lies on screen, its header below the bar" \
            [ "$px" -ge 0 -a "$py" -ge 34 -a $((px + pw)) -le 1366 -a $((py + ph)) -le 768 ]
        ds_check "Escape closes the popup" [ ! -s "$out/after-escape.txt" ]
    fi
    xwayland_checks
fi
exit "$DS_FAILED"
