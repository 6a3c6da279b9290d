#!/usr/bin/env bash
# What the status-line script adds to the user's own status line: Claude Code running our
# command (which records the limits, then runs the previous command) against Claude Code running
# the previous command itself, both through /bin/sh with the same realistic input. Runs in a
# temporary HOME; needs hyperfine (Debian package "hyperfine").
#   bench/statusline-script.sh [extra hyperfine options]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

mkdir -p "$home/.claude/quillmark"
cp "$root/resources/quillmark-statusline.sh" "$home/.claude/"
# A typical status line of one's own: reads the input and prints something from it.
previous='input=$(cat); printf "%s chars" "${#input}"'
printf '%s' "$previous" >"$home/.claude/quillmark/previous-statusline"
printf '%s' "$previous" >"$home/previous.sh"
cat >"$home/input.json" <<'JSON'
{"session_id":"2f6c1c8e-4f1b-4c8e-9a55-0d3c9e1f2a7b","transcript_path":"/home/user/.claude/projects/-home-user-src-project/2f6c1c8e-4f1b-4c8e-9a55-0d3c9e1f2a7b.jsonl","cwd":"/home/user/src/project","model":{"id":"claude-opus-4-1-20250805","display_name":"Opus 4.1"},"workspace":{"current_dir":"/home/user/src/project","project_dir":"/home/user/src/project"},"version":"1.0.80","output_style":{"name":"default"},"cost":{"total_cost_usd":1.2345,"total_duration_ms":845123,"total_api_duration_ms":312456,"total_lines_added":412,"total_lines_removed":87},"exceeds_200k_tokens":false,"rate_limits":{"five_hour":{"used_percentage":42.5,"resets_at":1765650000},"seven_day":{"used_percentage":17,"resets_at":1766217600}}}
JSON

cd "$home"
HOME="$home" hyperfine --warmup 20 --runs 300 "$@" \
    --command-name "previous status line alone" "/bin/sh -c \"\$(cat previous.sh)\" < input.json" \
    --command-name "through quillmark-statusline.sh" "/bin/sh -c '~/.claude/quillmark-statusline.sh' < input.json"
