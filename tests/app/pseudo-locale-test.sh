#!/bin/sh
# Every text the command line shows goes through the catalogue: a pseudo-language made from the
# template, each text wrapped in ⟦ ⟧, leaves no English word outside the marks in --report (with
# its --by tables), --watch's lines for people and bars, --help, a command-line error, the
# status-line commands and a log problem. What scripts and Claude Code read (--report --json,
# --watch --format json, the bars' JSON keys and classes, the state's word, the installed files)
# stays English.
# Usage: pseudo-locale-test.sh BRIMWELL CATALOGUE SCRIPT, CATALOGUE being the pseudo-language's
# brimwell.mo
set -u
program=$1 catalogue=$2 script=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The program with the pseudo-language's catalogue beside it, where it looks first.
mkdir -p "$out/bin/locale/xx/LC_MESSAGES" "$out/home/.claude/projects/p"
cp "$program" "$script" "$out/bin/"
cp "$catalogue" "$out/bin/locale/xx/LC_MESSAGES/" || exit 1

home="$out/home"
run() {
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$out" \
        BRIMWELL_MANAGED_SETTINGS="$out/managed.json" LANG=C.UTF-8 LANGUAGE=xx "$@"
}

# A reply streamed over two lines that share its message id, as Claude Code logs it.
now=$(date -u +%s)
stamp=$(date -u -d "@$((now - 600))" +%Y-%m-%dT%H:%M:%S.000Z)
for output in 5 250; do
    printf '{"type":"assistant","timestamp":"%s","requestId":"req_1","message":{"id":"msg_1","model":"claude-sonnet-4-5","usage":{"input_tokens":1200,"output_tokens":%s,"cache_creation_input_tokens":300,"cache_read_input_tokens":4000}}}\n' \
        "$stamp" "$output"
done >"$home/.claude/projects/p/s.jsonl"
# An unreadable log, so that the report says why (unless run as root, who reads anything).
touch "$home/.claude/projects/p/locked.jsonl" "$home/.claude/projects/p/locked2.jsonl"
chmod 000 "$home/.claude/projects/p/locked.jsonl" "$home/.claude/projects/p/locked2.jsonl"

# Prints what is left of standard input once every marked text (innermost first, as texts
# fill others) and what is never translated are taken out: option names, the values' names in
# capitals, numbers, paths, the model's name, symbols.
unmarked() {
    tr '\n' ' ' | sed -e ':a' -e 's/⟦[^⟦⟧]*⟧//g' -e 'ta' |
        sed -e 's/--[a-z-]*//g' -e 's/\b[A-Z][A-Z_]*\b//g' -e 's/claude-sonnet-4-5//g' \
            -e 's#[~/.]*[A-Za-z0-9_./-]*/[A-Za-z0-9_./-]*##g' |
        grep -o '[A-Za-z][A-Za-z]\+' | sort -u | tr '\n' ' '
}
check_marked() {
    name=$1 file=$2
    left=$(unmarked <"$file")
    [ -s "$file" ] || fail "$name printed nothing"
    [ -z "$left" ] || fail "$name has unmarked words: $left"
}

run "$out/bin/brimwell" --install-status-line >"$out/install.txt" 2>&1 || fail "--install-status-line failed"
check_marked "--install-status-line" "$out/install.txt"
grep -rq '⟦' "$home/.claude" && fail "Claude Code's files hold translated text"

# Limits as Claude Code passes them to the status line: the 5-hour window heading for its
# limit, the week on pace.
printf '{"rate_limits":{"five_hour":{"used_percentage":80,"resets_at":%s},"seven_day":{"used_percentage":10,"resets_at":%s}}}' \
    $((now + 4 * 3600)) $((now + 5 * 86400)) | run sh "$home/.claude/quillmark-statusline.sh" >/dev/null

run "$out/bin/brimwell" --report >"$out/report.txt" 2>"$out/report-error.txt" || fail "--report failed"
check_marked "--report" "$out/report.txt"
grep -q 'claude-sonnet-4-5' "$out/report.txt" || fail "--report lost the model"
if [ "$(id -u)" != 0 ]; then
    check_marked "--report's log problem" "$out/report-error.txt"
fi
for by in day model project; do
    run "$out/bin/brimwell" --report --by $by >"$out/by-$by.txt" 2>/dev/null || fail "--report --by $by failed"
    check_marked "--report --by $by" "$out/by-$by.txt"
done
# Without logs the --by table is a line that says so.
mkdir -p "$out/empty"
(home="$out/empty" && run "$out/bin/brimwell" --report --by model >"$out/by-none.txt" 2>/dev/null) ||
    fail "--report --by model without logs failed"
grep -q 'no replies⟧$' "$out/by-none.txt" || fail "--report --by model without logs says nothing of it"
check_marked "--report --by model without logs" "$out/by-none.txt"

# --watch, as status bars read it (no Brimwell runs: counted here). People read the text, the
# waybar tooltip and i3bar's full_text; the JSON keys, classes and colours stay as scripts and
# bars expect them.
watch() { # watch FORMAT LINES: the first LINES lines --watch prints
    run timeout 60 "$out/bin/brimwell" --watch --format "$1" 2>/dev/null | head -n "$2"
}
watch text 1 >"$out/watch.txt"
check_marked "--watch" "$out/watch.txt"
watch waybar 1 >"$out/waybar.json"
grep -q '"class":"warning","percentage":80}' "$out/waybar.json" || fail "waybar's class is not English"
sed -e 's/"class":"[a-z]*"//' -e 's/"[a-z]*"://g' -e 's/\\n/ /g' "$out/waybar.json" >"$out/waybar.txt"
check_marked "--watch --format waybar" "$out/waybar.txt"
watch i3bar 3 >"$out/i3bar.json"
grep -q '"name":"brimwell","full_text":"⟦' "$out/i3bar.json" || fail "i3bar's block lost its name"
sed -e 's/"name":"brimwell"//' -e 's/"color":"#[0-9a-f]*"//' -e 's/"[a-z_]*"://g' \
    "$out/i3bar.json" >"$out/i3bar.txt"
check_marked "--watch --format i3bar" "$out/i3bar.txt"
watch json 1 >"$out/watch.json"
grep -q '⟦' "$out/watch.json" && fail "--watch --format json holds translated text"
grep -q '"text":"5h 80% · week 10% · today' "$out/watch.json" || fail "--watch --format json lost its English text"

run "$out/bin/brimwell" --help >"$out/help.txt" || fail "--help failed"
check_marked "--help" "$out/help.txt"
run "$out/bin/brimwell" --days 3 >/dev/null 2>"$out/usage.txt"
[ $? = 2 ] || fail "a misused option does not exit with 2"
check_marked "a command-line error" "$out/usage.txt"
run "$out/bin/brimwell" --status-line-state >"$out/state.txt" || fail "--status-line-state failed"
[ "$(head -n 1 "$out/state.txt")" = installed ] || fail "the state's word is not 'installed'"
tail -n +2 "$out/state.txt" >"$out/note.txt"
check_marked "--status-line-state's note" "$out/note.txt"
run "$out/bin/brimwell" --remove-status-line >"$out/remove.txt" 2>&1 || fail "--remove-status-line failed"
check_marked "--remove-status-line" "$out/remove.txt"

# Scripts read JSON: English keys, no marks.
run "$out/bin/brimwell" --report --json >"$out/report.json" 2>/dev/null || fail "--report --json failed"
grep -q '⟦' "$out/report.json" && fail "--report --json holds translated text"
grep -q '"fiveHour"' "$out/report.json" || fail "--report --json lost its keys"

for file in report by-model by-none watch waybar help usage note; do
    echo "--- $file"
    cat "$out/$file.txt"
done
[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "every text marked"
