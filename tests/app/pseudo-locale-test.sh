#!/bin/sh
# Every text the command line shows goes through the catalogue: a pseudo-language made from the
# template, each text wrapped in ⟦ ⟧, leaves no English word outside the marks in --report,
# --help, a command-line error, the status-line commands and a log problem. What scripts and
# Claude Code read (--report --json, the state's word, the installed files) stays English.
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

for file in report help usage note; do
    echo "--- $file"
    cat "$out/$file.txt"
done
[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "every text marked"
