# Functions that bring up a real tray host headless and run Brimwell in it, for
# scripts/try-desktops.sh, bench/desktop-cost.sh and the desktop tests. Source this file from
# bash inside a private session bus (dbus-run-session); everything lives in one temporary
# folder, and every process started here is ended by its process id on exit.
#
#   ds_begin                      the temporary folder ($DS), HOME and XDG folders inside it
#   ds_xvfb [WxH]                 an X server that picked a free display; sets DISPLAY
#   ds_xfce [dark]                xfwm4 and xfce4-panel with a status tray, light or dark
#   ds_lxqt [dark]                openbox and lxqt-panel with its status notifier tray
#   ds_mate                       xfwm4 and mate-panel in its default layout (its notification
#                                 area in the top panel, left of the clock); $DS_PANEL is its pid
#   ds_cinnamon                   Cinnamon (its own window manager, its panel along the bottom)
#                                 and, where installed, xapp-sn-watcher, which Cinnamon's session
#                                 starts for notifier items; $DS_PANEL is Cinnamon's pid
#   ds_trayer [dark]              trayer, an XEmbed tray
#   ds_plasma [dark]              openbox and KDE Plasma's shell (Breeze or Breeze Dark), its
#                                 panel along the bottom
#   ds_xfce_setup [dark]          the same without the panel; ds_xfce_panel starts it (again),
#                                 $DS_PANEL is its pid
#   ds_wait_watcher               waits until a StatusNotifierWatcher with a host is on the bus
#   ds_wait SECONDS COMMAND...    true once COMMAND succeeds, asked five times a second
#   ds_tray_items                 the number of items registered with the watcher
#   ds_status_window              the id of Brimwell's own status window while it shows (X11)
#   ds_embedded                   "X Y W H" of each Brimwell icon in an XEmbed tray, left first
#   ds_home                       Claude Code's logs, limits at 42 % and 87 %, the status line
#   ds_brimwell BINARY [ARGS]     starts Brimwell in that home; $DS_BRIMWELL is its pid
#   ds_cpu_window SECONDS         CPU ticks (user + system) of the whole session over that time
#   ds_shot OUT.png [WxH+X+Y]     the screen, or a part of it, as PNG (X11)
#   ds_check WHAT CONDITION...    for tests: says "ok: WHAT" or "FAILED: WHAT" (then
#                                 DS_FAILED=1); true when the condition held
#   ds_dials_ok NAME FILE         for tests: ds_dials' lines in FILE show both dials in order
#
# Needs: xvfb, dbus, imagemagick, xdotool, x11-utils; per host its packages (xfce4-panel xfwm4,
# lxqt-panel openbox, mate-panel xfwm4, cinnamon xapp-sn-watcher, trayer, plasma-workspace breeze
# openbox).

DS_PIDS=()
DS_FAILED=0

ds_end() {
    local p
    for ((i = ${#DS_PIDS[@]} - 1; i >= 0; i--)); do
        p=${DS_PIDS[i]}
        kill "$p" 2>/dev/null || true
    done
    sleep 0.3
    for p in "${DS_PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "${DS:-}" ] && [ -z "${DS_KEEP:-}" ] && rm -rf "$DS"
    return 0
}

ds_begin() {
    DS=$(mktemp -d)
    mkdir -p "$DS/home/.config" "$DS/home/.cache" "$DS/run"
    chmod 700 "$DS/run"
    export HOME=$DS/home XDG_CONFIG_HOME=$DS/home/.config XDG_CACHE_HOME=$DS/home/.cache \
        XDG_RUNTIME_DIR=$DS/run
    unset WAYLAND_DISPLAY DISPLAY SWAYSOCK
    trap ds_end EXIT
}

ds_start() { # ds_start LOG COMMAND [ARG...]: runs a command in the background, remembers it
    local log=$1
    shift
    "$@" >"$log" 2>&1 &
    DS_PIDS+=($!)
}

ds_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${1:-1366x768}x24" -nolisten tcp 3>"$DS/display" \
        >"$DS/xvfb.log" 2>&1 &
    DS_PIDS+=($!)
    for _ in $(seq 100); do [ -s "$DS/display" ] && break; sleep 0.1; done
    [ -s "$DS/display" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(cat "$DS/display")"
    # Services the bus starts (xfconfd) take the bus's environment, not ours.
    dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR \
        DISPLAY 2>/dev/null
}

ds_wait_watcher() { # true once a watcher says a host is registered (up to 15 s)
    for _ in $(seq 75); do
        dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
            /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
            string:org.kde.StatusNotifierWatcher string:IsStatusNotifierHostRegistered \
            2>/dev/null | grep -q "boolean true" && return 0
        sleep 0.2
    done
    return 1
}

ds_wait() {
    local tries=$(($1 * 5))
    shift
    for _ in $(seq "$tries"); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

ds_tray_items() {
    dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
        org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
        string:RegisteredStatusNotifierItems 2>/dev/null | grep -c 'string "'
}

# Brimwell's windows as X11 shows them: its status window is a utility window, the icons it
# puts into an XEmbed tray are small windows of its class too.
ds_status_window() {
    local id
    for id in $(xdotool search --onlyvisible --class brimwell 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY &&
            echo "$id"
    done
}

ds_embedded() {
    local id X Y WIDTH HEIGHT
    for id in $(xdotool search --onlyvisible --class brimwell 2>/dev/null); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_UTILITY &&
            continue
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && echo "$X $Y $WIDTH $HEIGHT"
    done | sort -n
}

ds_xfce() {
    ds_xfce_setup "$@" && ds_xfce_panel
}

ds_xfce_setup() { # the panel's configuration and xfwm4, without the panel
    local dark=false
    [ "${1:-}" = dark ] && dark=true
    local conf=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$conf"
    # One panel along the top: a separator that takes the room, then the status tray.
    cat >"$conf/xfce4-panel.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="$dark"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="icon-size" type="int" value="22"/>
    </property>
  </property>
</channel>
XML
    export XDG_CURRENT_DESKTOP=XFCE
    ds_start "$DS/xfwm4.log" xfwm4 --compositor=off
    ds_wait 30 ds_wm_runs
}

ds_wm_runs() { # true once a window manager has announced itself on the root window
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"
}

ds_xfce_panel() { # starts xfce4-panel (again) as ds_xfce set it up; $DS_PANEL is its pid
    ds_start "$DS/panel.log" xfce4-panel
    DS_PANEL=$!
    ds_wait_watcher
}

ds_lxqt() {
    local theme=${1:-light}
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    printf '[General]\ntheme=%s\n' "$theme" >"$XDG_CONFIG_HOME/lxqt/lxqt.conf"
    # One panel along the top: a spacer, then the status notifier tray.
    cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<INI
[General]
panels=panel1

[panel1]
position=Top
panelSize=28
iconSize=22
plugins=spacer, statusnotifier

[spacer]
type=spacer
expandable=true

[statusnotifier]
type=statusnotifier
INI
    export XDG_CURRENT_DESKTOP=LXQt
    ds_start "$DS/openbox.log" openbox
    sleep 1
    ds_start "$DS/panel.log" lxqt-panel
    ds_wait_watcher
}

ds_mate() {
    export XDG_CURRENT_DESKTOP=MATE
    ds_start "$DS/xfwm4.log" xfwm4 --compositor=off
    sleep 1
    ds_start "$DS/panel.log" mate-panel
    DS_PANEL=$!
    ds_wait_watcher
}

ds_cinnamon() {
    export XDG_CURRENT_DESKTOP=X-Cinnamon
    ds_start "$DS/panel.log" cinnamon --replace
    DS_PANEL=$!
    local watcher=/usr/libexec/xapps/sn-watcher/xapp-sn-watcher
    if [ -x "$watcher" ]; then
        ds_start "$DS/sn-watcher.log" "$watcher"
        ds_wait_watcher
    else
        sleep 5
    fi
}

ds_trayer() {
    local tint=0xdddddd
    [ "${1:-}" = dark ] && tint=0x202020
    ds_start "$DS/trayer.log" trayer --edge top --align right --widthtype request --height 24 \
        --transparent true --alpha 0 --tint "$tint" --SetDockType true
    ds_wait 30 sh -c '[ -n "$(xdotool search --onlyvisible --class trayer 2>/dev/null)" ]'
}

ds_plasma() {
    export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true
    dbus-update-activation-environment XDG_CURRENT_DESKTOP KDE_SESSION_VERSION KDE_FULL_SESSION \
        2>/dev/null
    ds_start "$DS/openbox.log" openbox
    # The session's kded runs the StatusNotifierWatcher, which the tray's host needs.
    ds_start "$DS/kded.log" kded5
    sleep 1
    ds_start "$DS/panel.log" plasmashell --no-respawn
    ds_wait_watcher
    # As a user picks them in System Settings; both rewrite the files Plasma reads.
    if [ "${1:-}" = dark ]; then
        plasma-apply-desktoptheme breeze-dark >/dev/null 2>&1
        plasma-apply-colorscheme BreezeDark >/dev/null 2>&1
    fi
    sleep 2
}

ds_home() {
    local h=$HOME now
    now=$(date +%s)
    mkdir -p "$h/.claude/quillmark" "$h/.claude/projects/-home-me-app" "$h/.config/brimwell"
    # Two replies of today, as Claude Code writes them.
    local stamp
    stamp=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
    for n in 1 2; do
        printf '{"type":"assistant","timestamp":"%s","requestId":"req_%s","sessionId":"s1","message":{"id":"msg_%s","model":"claude-sonnet-4-5-20250929","role":"assistant","usage":{"input_tokens":1200,"output_tokens":3400,"cache_creation_input_tokens":5000,"cache_read_input_tokens":90000}}}\n' \
            "$stamp" "$n" "$n"
    done >"$h/.claude/projects/-home-me-app/s1.jsonl"
    printf '{"statusLine": {"type": "command", "command": "~/.claude/quillmark-statusline.sh"}}' \
        >"$h/.claude/settings.json"
    printf '{"rate_limits": {"five_hour": {"used_percentage": 42, "resets_at": %s}, "seven_day": {"used_percentage": 87, "resets_at": %s}}, "captured": %s}' \
        $((now + 9000)) $((now + 200000)) $((now - 30)) >"$h/.claude/quillmark/limits.json"
    [ -f "$h/.config/brimwell/settings.json" ] || echo '{}' >"$h/.config/brimwell/settings.json"
}

ds_brimwell() {
    local binary=$1
    shift
    "$binary" "$@" >"$DS/brimwell.log" 2>&1 &
    DS_BRIMWELL=$!
    DS_PIDS+=("$DS_BRIMWELL")
}

# The session's processes: everything below the session bus's dbus-run-session, which is this
# shell's parent or an ancestor of it.
ds_session_pids() {
    local root=${DS_ROOT:-$PPID}
    ps -e -o pid=,ppid= | awk -v root="$root" '
        { parent[$1] = $2 }
        END {
            for (p in parent) {
                q = p
                while (q != "" && q != 0 && q != 1) {
                    if (q == root) { print p; break }
                    q = parent[q]
                }
            }
        }'
}

ds_cpu_snapshot() { # "pid ticks" per process of the session, ticks = utime + stime
    local p fields
    for p in $(ds_session_pids); do
        fields=$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null) || continue
        set -- $fields
        echo "$p $((${12} + ${13}))"
    done
}

ds_cpu_window() { # ds_cpu_window SECONDS: the session's CPU ticks over that time
    local before
    before=$(ds_cpu_snapshot)
    sleep "$1"
    # Processes that ended meanwhile are left out; new ones count from their start.
    ds_cpu_snapshot | awk -v before="$before" '
        BEGIN { n = split(before, lines, "\n"); for (i = 1; i <= n; i++) { split(lines[i], f, " "); was[f[1]] = f[2] } }
        { total += $2 - ($1 in was ? was[$1] : 0) }
        END { print total + 0 }'
}

ds_shot() { # ds_shot OUT [GEOMETRY]
    if [ -n "${2:-}" ]; then
        import -window root -crop "$2" +repage "PNG24:$1"
    else
        import -window root "PNG24:$1"
    fi
}

# ds_dials PNG: finds the dials on a picture of a bar. One line per dial, left to right:
# "LEFT RIGHT GREEN RED EDGE": its columns, how many pixels of yellow-green and of red liquid it
# shows (the 5-hour dial at 42 % is yellow-green, the week at 87 % red), and how many grey pixels
# stand out from the bar by a third of the way from black to white (its outline and ring).
ds_dials() {
    convert "$1" -depth 8 txt:- | awk -F'[ ,:()]+' '
        NR > 1 {
            x = $1; y = $2; r = $3; g = $4; b = $5
            R[x, y] = r; G[x, y] = g; B[x, y] = b
            if (x > w) w = x
            if (y > h) h = y
        }
        function light(r, g, b,   mx, mn) {
            mx = r; if (g > mx) mx = g; if (b > mx) mx = b
            mn = r; if (g < mn) mn = g; if (b < mn) mn = b
            return (mx + mn) / 2
        }
        function spread(r, g, b,   mx, mn) {
            mx = r; if (g > mx) mx = g; if (b > mx) mx = b
            mn = r; if (g < mn) mn = g; if (b < mn) mn = b
            return mx - mn
        }
        END {
            n = 0; inside = 0
            for (x = 0; x <= w; x++) {
                hits = 0
                # The bar may be shaded from top to bottom: each row is compared with its own
                # first pixel.
                for (y = 0; y <= h; y++) {
                    d = R[x, y] - R[0, y]; if (d < 0) d = -d; e = G[x, y] - G[0, y]; if (e < 0) e = -e
                    f = B[x, y] - B[0, y]; if (f < 0) f = -f
                    if (d + e + f > 90) hits++
                }
                if (hits >= 2 && !inside) { n++; left[n] = x; inside = 1 }
                if (hits < 2 && inside) { right[n] = x - 1; inside = 0 }
            }
            if (inside) right[n] = w
            for (i = 1; i <= n; i++) {
                green = red = edge = 0
                for (x = left[i]; x <= right[i]; x++)
                    for (y = 0; y <= h; y++) {
                        r = R[x, y]; g = G[x, y]; b = B[x, y]
                        if (g > r + 10 && g > b + 80) green++
                        if (r > g + 80 && r > b + 80) red++
                        l = light(r, g, b) - light(R[0, y], G[0, y], B[0, y]); if (l < 0) l = -l
                        if (spread(r, g, b) < 40 && l > 85) edge++
                    }
                # Narrow specks (an antialiased separator) are no dial.
                if (right[i] - left[i] >= 6) print left[i], right[i], green, red, edge
            }
        }'
}

# ds_popup: the geometry "X Y WIDTH HEIGHT" of Brimwell's biggest visible window (X11).
ds_popup() {
    local id best="" area=0 X Y WIDTH HEIGHT
    for id in $(xdotool search --onlyvisible --class brimwell 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ $((WIDTH * HEIGHT)) -gt "$area" ]; then
            area=$((WIDTH * HEIGHT))
            best="$X $Y $WIDTH $HEIGHT"
        fi
    done
    echo "$best"
}

ds_check() { # true when the condition holds
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; DS_FAILED=1; return 1; fi
}

# ds_dials_ok NAME FILE: two dials, the 5-hour dial (yellow-green at 42 %) left of the week dial
# (red at 87 %), each outline standing out from the bar.
ds_dials_ok() {
    local name=$1 file=$2 lines green1 red1 edge1 green2 red2 edge2
    lines=$(wc -l <"$file" 2>/dev/null || echo 0)
    ds_check "$name: two dials" [ "$lines" -eq 2 ]
    [ "$lines" -eq 2 ] || return 0
    read -r _ _ green1 red1 edge1 < <(sed -n 1p "$file")
    read -r _ _ green2 red2 edge2 < <(sed -n 2p "$file")
    ds_check "$name: the 5-hour dial (yellow-green) on the left" [ "$green1" -gt "$red1" ]
    ds_check "$name: the week dial (red) on the right" [ "$red2" -gt "$green2" ]
    ds_check "$name: the left outline stands out" [ "$edge1" -ge 10 ]
    ds_check "$name: the right outline stands out" [ "$edge2" -ge 10 ]
}
