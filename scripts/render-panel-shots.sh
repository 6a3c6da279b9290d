#!/bin/sh
# Renders the panel as --render-panel shows it, in the cases worth looking at: two windows
# reported over a generated log tree (light and dark), two windows half run, one on pace for 60 %
# and one reaching its limit before the reset (light and dark), the limit bars alone, a reported budget, an own limit in
# tokens, the setup prompt with no status line and with a foreign one, and the settings with a
# potion and the own limit (light and dark), and the settings when their file cannot be read.
# Each runs in a temporary home of its own; nothing reads or writes your ~/.claude or ~/.config.
#
# scripts/render-panel-shots.sh [OUT]   (default /tmp/panel-shots; needs a release build)
set -e
B=${BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build/release}
OUT=${1:-/tmp/panel-shots}
mkdir -p "$OUT"
NOW=$(date +%s)
shot() {  # name, setup commands, render flags...
    NAME=$1; SETUP=$2; shift 2
    H=$(mktemp -d)
    mkdir -p $H/.claude/quillmark $H/.config/brimwell
    (cd $H && eval "$SETUP")
    env -u DISPLAY -u QT_QPA_PLATFORM -u CLAUDE_CONFIG_DIR HOME=$H XDG_CONFIG_HOME=$H/.config LANG=en_US.UTF-8 \
        $B/src/app/brimwell --render-panel $OUT/$NAME.png "$@" 2>/dev/null
    rm -rf $H
}
LOGS='TMPDIR=$PWD '$B'/bench/brimwell-loggen 20M 3 >/dev/null && mv brimwell-logs-*/.claude/projects .claude/ && rm -rf brimwell-logs-*'
INSTALLED='printf "{\"statusLine\": {\"type\": \"command\", \"command\": \"~/.claude/quillmark-statusline.sh\"}}" > .claude/settings.json'

shot windows "$LOGS; $INSTALLED; printf '{\"rate_limits\": {\"five_hour\": {\"used_percentage\": 42, \"resets_at\": %s}, \"seven_day\": {\"used_percentage\": 87, \"resets_at\": %s}}, \"captured\": %s}' $((NOW+9000)) $((NOW+200000)) $((NOW-90)) > .claude/quillmark/limits.json"
shot windows-dark "$LOGS; $INSTALLED; printf '{\"rate_limits\": {\"five_hour\": {\"used_percentage\": 42, \"resets_at\": %s}, \"seven_day\": {\"used_percentage\": 87, \"resets_at\": %s}}, \"captured\": %s}' $((NOW+9000)) $((NOW+200000)) $((NOW-90)) > .claude/quillmark/limits.json" --dark
PACE="printf '{\"rate_limits\": {\"five_hour\": {\"used_percentage\": 30, \"resets_at\": %s}, \"seven_day\": {\"used_percentage\": 65, \"resets_at\": %s}}, \"captured\": %s}' $((NOW+9000)) $((NOW+302400)) $((NOW-90)) > .claude/quillmark/limits.json"
shot pace "$INSTALLED; $PACE"
shot pace-dark "$INSTALLED; $PACE" --dark
# The limit bars alone, the 5-hour window heading for its limit and the week on pace for 60 %.
BARS="printf '{\"rate_limits\": {\"five_hour\": {\"used_percentage\": 65, \"resets_at\": %s}, \"seven_day\": {\"used_percentage\": 30, \"resets_at\": %s}}, \"captured\": %s}' $((NOW+9000)) $((NOW+302400)) $((NOW-90)) > .claude/quillmark/limits.json"
BARS_ONLY='printf "{\"show.tokens5h\": false, \"show.today\": false, \"show.week7\": false, \"show.allTime\": false, \"show.chart\": false, \"show.models\": false, \"show.notes\": false}" > .config/brimwell/settings.json'
shot limit-bars "$INSTALLED; $BARS; $BARS_ONLY"
shot budget "$LOGS; $INSTALLED; printf '{\"budget\": {\"used_percentage\": 31, \"used\": 6.2, \"limit\": 20, \"period\": \"month\", \"window\": 2592000, \"unit\": \"USD\", \"resets_at\": %s}, \"captured\": %s}' $((NOW+900000)) $((NOW-300)) > .claude/quillmark/limits.json"
shot own-tokens "$LOGS; printf '{\"own.on\": true, \"own.unit\": \"tokens\", \"own.amount\": 40, \"own.period\": \"day\"}' > .config/brimwell/settings.json"
shot setup-none ""
shot setup-foreign "printf '{\"statusLine\": {\"type\": \"command\", \"command\": \"starship statusline\"}}' > .claude/settings.json"
SETTINGS='printf "{\"flask.mode\": \"fill\", \"flask.fill\": 63.9, \"flask.color\": \"purple\", \"own.on\": true, \"own.amount\": 12.5}" > .config/brimwell/settings.json'
shot settings "$SETTINGS" --settings
shot settings-dark "$SETTINGS" --settings --dark
shot settings-unreadable "mkdir .config/brimwell/settings.json" --settings
