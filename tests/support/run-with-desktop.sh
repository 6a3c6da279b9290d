#!/bin/sh
# Runs the tests that need desktop services, each on private ones, never the user's:
#   run-with-desktop.sh dbus TEST_BINARY    the notifier, desktop settings and notification
#                                         tests on a bus of their own
#   run-with-desktop.sh xembed TEST_BINARY  the XEmbed tests on an X server of their own with
#                                         trayer as the tray (and a bus of their own, so that Qt
#                                         cannot find a notifier watcher and skip XEmbed)
# Exits 77 (skipped) when a tool is missing; scripts/install-deps.sh installs them all.
set -eu
# The bus starts no installed service on demand: the tests play those services themselves.
# It can start stand-ins that write their names into $BRIMWELL_STARTED_SERVICES, so a test sees
# whether anything asked the bus to start a service.
bus_config="$(dirname "$0")/private-bus.conf"
mode=$1
binary=$2
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh"; exit 77; }
  done
}
case "$mode" in
  dbus)
    need dbus-run-session
    BRIMWELL_STARTED_SERVICES=$(mktemp)
    export BRIMWELL_STARTED_SERVICES
    status=0
    dbus-run-session --config-file="$bus_config" -- env BRIMWELL_PRIVATE_BUS=1 "$binary" \
      --gtest_filter='Notifier*:DesktopSettings*:Notifications*' || status=$?
    rm -f "$BRIMWELL_STARTED_SERVICES"
    exit "$status"
    ;;
  xembed)
    need dbus-run-session xvfb-run trayer xdotool
    exec dbus-run-session --config-file="$bus_config" -- xvfb-run -a -s "-screen 0 1280x800x24" "$0" xembed-inside "$binary"
    ;;
  xembed-inside)
    trayer --edge top --align right --widthtype request --height 24 --transparent false \
      --tint 0xdddddd --SetDockType true >/dev/null 2>&1 &
    tray=$!
    status=0
    QT_QPA_PLATFORM=xcb "$binary" --gtest_filter='XEmbed*' || status=$?
    kill "$tray" 2>/dev/null || true
    exit "$status"
    ;;
  *)
    echo "usage: $0 dbus|xembed TEST_BINARY" >&2
    exit 2
    ;;
esac
