#!/usr/bin/env bash
# Brings up real tray hosts headless, each on a private session bus with a temporary home that
# holds Claude Code logs and limits at 42 % and 87 %, starts Brimwell there and writes
# screenshots: the bar (light and dark), the open popup and the menu.
#
#   scripts/try-desktops.sh [OUT] [HOST...]   (default /tmp/brimwell-desktops; all hosts found)
#
# Hosts: xfce (xfce4-panel xfwm4), lxqt (lxqt-panel openbox), trayer, gnome (gnome-shell
# gnome-shell-extension-appindicator gjs; as an ordinary user), sway (sway waybar grim
# qt6-wayland; as an ordinary user). GNOME and sway get the bar only: their headless sessions
# have no pointer to click with. Needs a release build (build/release).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
brimwell=${BRIMWELL:-$here/build/release/src/app/brimwell}

x11_host() { # inside a private bus: x11_host OUT HOST light|dark
    local out=$1 host=$2 look=$3
    source "$here/scripts/desktop-session.sh"
    ds_begin
    ds_xvfb 1280x800
    case "$host" in
        xfce) ds_xfce "$([ "$look" = dark ] && echo dark)" ;;
        lxqt) ds_lxqt "$look" ;;
        trayer) ds_trayer "$([ "$look" = dark ] && echo dark)" ;;
    esac
    ds_home
    ds_brimwell "$brimwell"
    sleep 6
    ds_shot "$out/$host-$look-bar.png" 320x32+960+0
    convert "$out/$host-$look-bar.png" -scale 400% "$out/$host-$look-bar.png"
    [ "$look" = light ] || return 0
    # The popup: a click on the first dial; the menu: a right click.
    local x
    ds_shot "$DS/bar.png" 320x32+960+0
    x=$(ds_dials "$DS/bar.png" | awk 'NR == 1 { print 960 + int(($1 + $2) / 2) }')
    [ -n "$x" ] || { echo "$host: no dials found" >&2; return 1; }
    xdotool mousemove "$x" 12 click 1
    sleep 2
    ds_shot "$out/$host-popup.png"
    xdotool key Escape
    sleep 1
    xdotool mousemove "$x" 12 click 3
    sleep 2
    ds_shot "$out/$host-menu.png"
    xdotool key Escape
}

user_session() { # user_session OUT HOST: runs this script's part for HOST as nobody
    local out=$1 host=$2 work
    work=$(mktemp -d)
    chmod 755 "$work"
    mkdir -p "$work/home" "$work/run"
    chown 65534:65534 "$work/home" "$work/run" "$out"
    chmod 700 "$work/run"
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config" \
        BRIMWELL="$brimwell" bash -c '
            dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$HOME/sysaddr" 4>"$HOME/syspid"
            export DBUS_SYSTEM_BUS_ADDRESS=$(cat "$HOME/sysaddr")
            dbus-run-session -- bash "$0" --'"$host"' "$1"
            kill $(cat "$HOME/syspid")' "$0" "$out"
    rm -rf "$work"
}

wayland_brimwell() { # starts Brimwell on the Wayland display in a home of its own
    local h=$XDG_RUNTIME_DIR/brimwell-home
    mkdir -p "$h"
    (
        export HOME=$h XDG_CONFIG_HOME=$h/.config XDG_CACHE_HOME=$h/.cache QT_QPA_PLATFORM=wayland
        source "$here/scripts/desktop-session.sh"
        ds_home
        exec "$BRIMWELL" >"$XDG_RUNTIME_DIR/brimwell.log" 2>&1
    ) &
    echo $!
}

gnome_inside() { # as nobody, inside a private bus: GNOME Shell with AppIndicator
    local out=$1
    gsettings set org.gnome.shell disable-user-extensions false
    gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
    gnome-shell --headless --wayland --no-x11 --virtual-monitor 1366x768 >"$XDG_RUNTIME_DIR/shell.log" 2>&1 &
    local shell=$!
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-0" ] && break; sleep 0.2; done
    sleep 4
    export WAYLAND_DISPLAY=wayland-0 XDG_CURRENT_DESKTOP=GNOME
    local app
    app=$(wayland_brimwell)
    sleep 8
    # GNOME Shell takes screenshots for callers that own a name it trusts.
    cat >"$XDG_RUNTIME_DIR/shot.js" <<'JS'
const { Gio, GLib } = imports.gi;
const loop = new GLib.MainLoop(null, false);
Gio.bus_own_name(Gio.BusType.SESSION, 'org.gnome.Screenshot', Gio.BusNameOwnerFlags.NONE, null,
    conn => conn.call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
        'org.gnome.Shell.Screenshot', 'Screenshot', new GLib.Variant('(bbs)', [false, false, ARGV[0]]),
        null, Gio.DBusCallFlags.NONE, -1, null, () => loop.quit()),
    () => loop.quit());
loop.run();
JS
    gjs "$XDG_RUNTIME_DIR/shot.js" "$XDG_RUNTIME_DIR/screen.png"
    convert "$XDG_RUNTIME_DIR/screen.png" -crop 320x32+1046+0 +repage -scale 400% "$out/gnome-dark-bar.png"
    grep -i "initalizing proxy" "$XDG_RUNTIME_DIR/shell.log" >&2
    kill "$app" "$shell"
    wait 2>/dev/null
}

sway_inside() { # as nobody, inside a private bus: sway headless with waybar
    local out=$1
    mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
    printf 'output HEADLESS-1 mode 1366x768\nexec waybar\n' >"$XDG_CONFIG_HOME/sway/config"
    cat >"$XDG_CONFIG_HOME/waybar/config" <<'JSON'
{ "layer": "top", "position": "top", "height": 30,
  "modules-left": ["sway/workspaces"], "modules-right": ["tray"],
  "tray": { "icon-size": 22, "spacing": 6 } }
JSON
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
    local sway=$!
    for _ in $(seq 100); do ls "$XDG_RUNTIME_DIR"/wayland-* >/dev/null 2>&1 && break; sleep 0.2; done
    sleep 3
    export WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -1)") XDG_CURRENT_DESKTOP=sway
    local app
    app=$(wayland_brimwell)
    sleep 8
    grim "$XDG_RUNTIME_DIR/screen.png"
    convert "$XDG_RUNTIME_DIR/screen.png" -crop 320x30+1046+0 +repage -scale 400% "$out/sway-dark-bar.png"
    kill "$app" "$sway"
    wait 2>/dev/null
}

case "${1:-}" in
    --x11) shift; x11_host "$@"; exit ;;
    --gnome) shift; gnome_inside "$@"; exit ;;
    --sway) shift; sway_inside "$@"; exit ;;
esac

out=${1:-/tmp/brimwell-desktops}
shift || true
hosts=("$@")
[ ${#hosts[@]} -gt 0 ] || hosts=(xfce lxqt trayer gnome sway)
mkdir -p "$out"
for host in "${hosts[@]}"; do
    case "$host" in
        xfce) need="xfce4-panel xfwm4" ;;
        lxqt) need="lxqt-panel openbox" ;;
        trayer) need="trayer" ;;
        gnome) need="gnome-shell gjs setpriv" ;;
        sway) need="sway waybar grim setpriv" ;;
        *) echo "unknown host $host" >&2; continue ;;
    esac
    missing=""
    for tool in $need; do command -v "$tool" >/dev/null || missing="$missing $tool"; done
    [ -z "$missing" ] || { echo "$host: skipped, missing$missing"; continue; }
    case "$host" in
        gnome | sway) user_session "$out" "$host" ;;
        *) for look in light dark; do
               dbus-run-session -- bash "$0" --x11 "$out" "$host" "$look" >/dev/null 2>&1
           done ;;
    esac
    echo "$host: $(cd "$out" && ls "$host"-*.png 2>/dev/null | tr '\n' ' ')"
done
