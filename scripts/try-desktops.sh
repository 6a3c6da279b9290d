#!/usr/bin/env bash
# Brings up real tray hosts headless, each on a private session bus with a temporary home that
# holds Claude Code logs and limits at 42 % and 87 %, starts Brimwell there and writes
# screenshots: the bar (light and dark), the open popup and the menu.
#
#   scripts/try-desktops.sh [OUT] [HOST...]   (default /tmp/brimwell-desktops; all hosts found)
#   LATE=6 scripts/try-desktops.sh ...         on the X11 hosts Brimwell starts 6 s before the
#                                              panel, as autostart at login often leaves them
#
# Hosts: xfce (xfce4-panel xfwm4), lxqt (lxqt-panel openbox), mate (mate-panel xfwm4; light
# only), cinnamon (cinnamon, xapp-sn-watcher; dark only), trayer, plasma (plasma-workspace
# breeze openbox; installed here when missing, since it is large), gnome (gnome-shell
# gnome-shell-extension-appindicator gjs; as an ordinary user), sway (sway waybar grim
# qt6-wayland; as an ordinary user). On the X11 hosts xdotool clicks the first dial (the popup,
# light and dark) and right-clicks it (the menu); on GNOME a pointer of Mutter's remote desktop
# service clicks it. sway gets the bar only (tests/app/sway-test.sh clicks there). Needs a
# release build (build/release).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
brimwell=${BRIMWELL:-$here/build/release/src/app/brimwell}

x11_host() { # inside a private bus: x11_host OUT HOST light|dark
    local out=$1 host=$2 look=$3
    source "$here/scripts/desktop-session.sh"
    ds_begin
    ds_xvfb 1280x800
    # The part of the screen with the tray: the right end of a bar along the top, or of
    # the left part of Plasma's panel along the bottom, where its tray sits on a fresh desktop.
    local bar=320x32+960+0 left=960 top=0
    ds_home
    # As at login: Brimwell first, the panel LATE seconds later.
    if [ -n "${LATE:-}" ]; then
        ds_brimwell "$brimwell"
        sleep "$LATE"
    fi
    case "$host" in
        xfce) ds_xfce "$([ "$look" = dark ] && echo dark)" ;;
        mate) ds_mate; bar=400x30+880+0 left=880 ;;
        cinnamon) ds_cinnamon; bar=400x40+880+760 left=880 top=760 ;;
        lxqt) ds_lxqt "$look" ;;
        trayer) ds_trayer "$([ "$look" = dark ] && echo dark)" ;;
        plasma) ds_plasma "$([ "$look" = dark ] && echo dark)"; bar=480x44+0+756 left=0 top=756 ;;
    esac
    [ -n "${LATE:-}" ] || ds_brimwell "$brimwell"
    sleep 6
    ds_shot "$out/$host-$look-bar.png" "$bar"
    convert "$out/$host-$look-bar.png" -scale 400% "$out/$host-$look-bar.png"
    # The popup: a click on the first dial (the one with liquid); the menu: a right click.
    local x y
    ds_shot "$DS/bar.png" "$bar"
    ds_dials "$DS/bar.png" | awk '$3 + $4 > 0' >"$out/$host-$look-dials.txt"
    x=$(awk -v left="$left" 'NR == 1 { print left + int(($1 + $2) / 2) }' "$out/$host-$look-dials.txt")
    y=$((top + $(echo "$bar" | sed 's/^[0-9]*x\([0-9]*\).*/\1/') / 2))
    [ -n "$x" ] || { echo "$host: no dials found" >&2; return 1; }
    xdotool mousemove "$x" "$y" click 1
    sleep 2
    ds_shot "$out/$host-$look-popup.png"
    ds_popup >"$out/$host-$look-popup.txt"
    xdotool key Escape
    sleep 1
    [ "$look" = light ] || [ "$host" = cinnamon ] || return 0
    xdotool mousemove "$x" "$y" click 3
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
    source "$here/scripts/desktop-session.sh"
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
    # Clicks through a virtual pointer of Mutter's remote desktop service at the places read
    # from its input, one "X Y" a line ("Escape" types that key). While the service runs, the
    # bar shows a sign of it left of the tray icons. The pointer moves only by steps, and the
    # pointer's acceleration leaves small slow ones as they are: from the top right corner (the
    # top left one opens the overview) in steps of 3.
    cat >"$XDG_RUNTIME_DIR/click.js" <<'JS'
const { Gio, GLib } = imports.gi;
const bus = Gio.DBus.session;
const rd = (path, iface, method, args, type) => bus.call_sync('org.gnome.Mutter.RemoteDesktop',
    path, `org.gnome.Mutter.RemoteDesktop${iface}`, method, args, type ? new GLib.VariantType(type) : null,
    Gio.DBusCallFlags.NONE, -1, null);
const [session] = rd('/org/gnome/Mutter/RemoteDesktop', '', 'CreateSession', null, '(o)').deepUnpack();
rd(session, '.Session', 'Start', null, null);
const key = (code, pressed) => rd(session, '.Session', 'NotifyKeyboardKeycode', new GLib.Variant('(ub)', [code, pressed]), null);
// The service makes its keyboard at the first key, which clients only see afterwards: a Shift
// first, so that Escape later reaches the focused window.
key(42, true);
key(42, false);
const move = (x, y) => rd(session, '.Session', 'NotifyPointerMotionRelative', new GLib.Variant('(dd)', [x, y]), null);
const input = new Gio.DataInputStream({ base_stream: new Gio.UnixInputStream({ fd: 0 }) });
let line;
while (([line] = input.read_line_utf8(null)) && line !== null) {
    if (line === 'Escape') {
        key(1, true);  // KEY_ESC
        key(1, false);
        continue;
    }
    move(4000, -4000);
    let [dx, dy] = line.split(' ').map(Number);
    dx -= 1365;
    while (dx !== 0 || dy !== 0) {
        const sx = Math.max(-3, Math.min(3, dx)), sy = Math.max(-3, Math.min(3, dy));
        move(sx, sy);
        [dx, dy] = [dx - sx, dy - sy];
        GLib.usleep(15000);
    }
    for (const pressed of [true, false])
        rd(session, '.Session', 'NotifyPointerButton', new GLib.Variant('(ib)', [0x110, pressed]), null);
}
rd(session, '.Session', 'Stop', null, null);
JS
    gjs "$XDG_RUNTIME_DIR/shot.js" "$XDG_RUNTIME_DIR/screen.png"
    convert "$XDG_RUNTIME_DIR/screen.png" -crop 320x32+1046+0 +repage -scale 400% "$out/gnome-dark-bar.png"
    # The popup: a click on the first dial, then Escape; opened again, a click on the empty
    # desktop (which takes no window's focus in GNOME).
    mkfifo "$XDG_RUNTIME_DIR/clicks"
    gjs "$XDG_RUNTIME_DIR/click.js" <"$XDG_RUNTIME_DIR/clicks" &
    exec 7>"$XDG_RUNTIME_DIR/clicks"
    sleep 2
    local x
    gjs "$XDG_RUNTIME_DIR/shot.js" "$XDG_RUNTIME_DIR/screen.png"
    convert "$XDG_RUNTIME_DIR/screen.png" -crop 320x32+1046+0 +repage "$XDG_RUNTIME_DIR/bar.png"
    x=$(ds_dials "$XDG_RUNTIME_DIR/bar.png" | awk '$3 + $4 > 0' |
        awk 'NR == 1 { print 1046 + int(($1 + $2) / 2) }')
    if [ -n "$x" ]; then
        echo "$x 14" >&7
        sleep 3
        gjs "$XDG_RUNTIME_DIR/shot.js" "$out/gnome-popup.png"
        echo Escape >&7
        sleep 1
        gjs "$XDG_RUNTIME_DIR/shot.js" "$out/gnome-after-escape.png"
        echo "$x 14" >&7
        sleep 3
        echo "1000 500" >&7
        sleep 4
        gjs "$XDG_RUNTIME_DIR/shot.js" "$out/gnome-after-outside-click.png"
    else
        echo "gnome: no dials found" >&2
    fi
    exec 7>&-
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
[ ${#hosts[@]} -gt 0 ] || hosts=(xfce lxqt mate cinnamon trayer plasma gnome sway)
mkdir -p "$out"
for host in "${hosts[@]}"; do
    case "$host" in
        xfce) need="xfce4-panel xfwm4" ;;
        mate) need="mate-panel xfwm4" ;;
        cinnamon) need="cinnamon" ;;
        lxqt) need="lxqt-panel openbox" ;;
        trayer) need="trayer" ;;
        plasma)
            need="plasmashell openbox"
            command -v plasmashell >/dev/null || [ "$(id -u)" != 0 ] ||
                DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
                    plasma-workspace breeze openbox >/dev/null </dev/null ;;
        gnome) need="gnome-shell gjs setpriv" ;;
        sway) need="sway waybar grim setpriv" ;;
        *) echo "unknown host $host" >&2; continue ;;
    esac
    missing=""
    for tool in $need; do command -v "$tool" >/dev/null || missing="$missing $tool"; done
    [ -z "$missing" ] || { echo "$host: skipped, missing$missing"; continue; }
    case "$host" in
        gnome | sway) user_session "$out" "$host" ;;
        # MATE's panel is shown light only and Cinnamon's dark only, as they come (their other
        # looks are themes of their own).
        mate) dbus-run-session -- bash "$0" --x11 "$out" mate light >/dev/null 2>&1 ;;
        cinnamon) dbus-run-session -- bash "$0" --x11 "$out" cinnamon dark >/dev/null 2>&1 ;;
        *) for look in light dark; do
               dbus-run-session -- bash "$0" --x11 "$out" "$host" "$look" >/dev/null 2>&1
           done ;;
    esac
    echo "$host: $(cd "$out" && ls "$host"-*.png 2>/dev/null | tr '\n' ' ')"
done
