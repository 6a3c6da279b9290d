#!/bin/bash
# `brimwell --watch` and `brimwell --show` as a status bar and a keyboard shortcut meet them, on
# a private session bus, in a temporary home with logs and a limits file: without a running
# Brimwell (counted from the logs, and said so), following one (a new line after a status-line
# run), its output closed (status 0, nothing on standard error but the notes), and --show
# opening the running one's panel or starting one.
# Usage: watch-test.sh PATH/TO/brimwell   (run inside dbus-run-session)
set -u
brimwell=$1
script=$(dirname "$0")/../../resources/quillmark-statusline.sh
fail=0
check() { # check DESCRIPTION CONDITION...
    what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}
# Waits up to 30 s for CONDITION...
waitfor() {
    for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
    return 1
}

home=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run"
unset CLAUDE_CONFIG_DIR BRIMWELL_ALLOW_SECOND BRIMWELL_SELFTEST
mkdir -p "$XDG_RUNTIME_DIR" "$HOME/.claude/quillmark" "$HOME/.claude/projects/-home-me-app/s1/subagents"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$script" "$HOME/.claude/quillmark-statusline.sh"

# A reply streamed over three lines sharing its message id, a resumed session repeating the
# last of them, and a subagent's reply: 2 replies, 5,650 tokens today.
now=$(date -u +%Y-%m-%dT%H:%M:%S)
reply() { # reply ID OUTPUT UUID
    printf '{"type":"assistant","timestamp":"%s.%03dZ","requestId":"req_%s","sessionId":"s1","uuid":"%s","message":{"id":"msg_%s","model":"claude-sonnet-4-5-20250929","role":"assistant","usage":{"input_tokens":100,"output_tokens":%s,"cache_creation_input_tokens":1000,"cache_read_input_tokens":4000}}}\n' \
        "$now" "$3" "$1" "u$3" "$1" "$2"
}
{ reply a 3 1; reply a 9 2; reply a 500 3; } >"$HOME/.claude/projects/-home-me-app/s1.jsonl"
reply a 500 3 >"$HOME/.claude/projects/-home-me-app/s2.jsonl"
printf '{"type":"assistant","timestamp":"%s.500Z","requestId":"req_b","sessionId":"s1","message":{"id":"msg_b","model":"claude-haiku-4-5-20251001","usage":{"input_tokens":10,"output_tokens":40,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}}\n' \
    "$now" >"$HOME/.claude/projects/-home-me-app/s1/subagents/agent-1.jsonl"
statusline() { # statusline PERCENT
    printf '{"session_id":"s1","rate_limits":{"five_hour":{"used_percentage":%s,"resets_at":%s}}}' \
        "$1" $(($(date +%s) + 3600)) | sh "$HOME/.claude/quillmark-statusline.sh" >/dev/null
}
statusline 42

# No Brimwell runs: one line now, counted here, said on standard error; a reader that has read
# its line and left ends the command with status 0 and no complaint.
line=$("$brimwell" --watch --format json 2>"$home/err1" | head -n 1); status=${PIPESTATUS[0]}
check "alone: status 0 once the reader left" [ "$status" -eq 0 ]
check "alone: the logs counted here" grep -q '"source":"logs","text":"5h 42% · today 6K"' <<<"$line"
check "alone: the replies counted once each" grep -q '"today":{"input":110,"output":540,"cacheWrite":1000,"cacheRead":4000,"replies":2' <<<"$line"
check "alone: said on standard error, and nothing else" \
    [ "$(cat "$home/err1")" = "brimwell: Brimwell isn't running; counting Claude Code's logs here" ]
line=$("$brimwell" --watch --format waybar 2>/dev/null | head -n 1)
check "alone: waybar's tooltip says so" grep -q "\"tooltip\":\"Brimwell isn't running: counted from Claude Code's logs" <<<"$line"
check "alone: the i3bar header first" \
    [ "$("$brimwell" --watch --format i3bar 2>/dev/null | head -n 3 | tr -d '\n')" = '{"version":1}[[{"name":"brimwell","full_text":"5h 42% · today 6K"}],' ]

# The tray (offscreen, in a window of its own) on the bus; a status bar following it.
QT_QPA_PLATFORM=offscreen "$brimwell" >"$home/tray.log" 2>&1 & tray=$!; pids+=($tray)
owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:io.github.brimwell.brimwell 2>/dev/null | grep -q true; }
check "the tray takes its name on the bus" waitfor owned
mkfifo "$home/bar"
"$brimwell" --watch --format waybar >"$home/bar" 2>"$home/err2" & watch=$!; pids+=($watch)
exec 3<"$home/bar"
read -r -t 30 first <&3
check "following: the first line" grep -q '"text":"5h 42% · today 6K".*"class":"normal","percentage":42' <<<"$first"
check "following: no note in the tooltip" grep -qv "isn't running" <<<"$first"
statusline 91
read -r -t 30 second <&3
check "following: a new line after a status-line run" grep -q '"text":"5h 91% · today 6K".*"class":"warning","percentage":91' <<<"$second"
check "following: nothing on standard error" [ ! -s "$home/err2" ]

# The tray quits: the bar goes on from the logs.
kill -TERM $tray; wait $tray
read -r -t 30 third <&3
check "tray gone: counted here again" grep -q "isn't running" <<<"$third"
# The bar closes its end: the command leaves by itself, quietly.
exec 3<&-
check "bar gone: the command leaves" waitfor sh -c "! kill -0 $watch 2>/dev/null"
wait $watch; status=$?
check "bar gone: status 0" [ "$status" -eq 0 ]
check "bar gone: nothing on standard error but the notes" \
    [ "$(grep -vc '^brimwell: \(following the running Brimwell\|Brimwell isn.t running; counting Claude Code.s logs here\)$' "$home/err2")" -eq 0 ]

# --show without a Brimwell starts one (which takes the name), and with one asks it.
QT_QPA_PLATFORM=offscreen "$brimwell" --show >"$home/show.log" 2>&1 & shown=$!; pids+=($shown)
check "--show alone: starts Brimwell" waitfor owned
timeout 30 "$brimwell" --show; status=$?
check "--show with Brimwell running: status 0" [ "$status" -eq 0 ]
check "--show with Brimwell running: the first one still runs" kill -0 $shown
kill -TERM $shown; wait $shown
exit $fail
