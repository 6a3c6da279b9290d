#!/bin/sh
# Brimwell's status line for Claude Code.
#
# Claude Code runs this with its status-line input, a JSON object, on standard input. The script
# records the plan usage in it for Brimwell, then shows the status line the user had before, so
# nothing changes inside Claude Code. Its files are in the folder "quillmark" beside the script,
# that is in Claude Code's folder where Brimwell installed it (~/.claude unless Claude Code uses
# another one):
#   quillmark/limits.json   the input's "rate_limits" and "budget" members exactly as received,
#                           and "captured", the time in seconds
#   quillmark/last-run      "<time> ok", or "<time> none" when neither was reported, or
#                           "<time> invalid" when what was reported is not valid JSON in UTF-8
#                           (a bare word, raw bytes that are no UTF-8): limits.json then stays
#                           as it was
#   quillmark/previous-statusline
#                           the previous status line's command: it runs with the same input and
#                           its output is printed
# It needs only a POSIX shell, awk and coreutils. The input is read as data and never run; both
# files are replaced by renaming, so readers and concurrent runs never see half a file. The
# script always exits 0.

# Claude Code runs the script by its path. Run by a bare name, it cannot tell where it lies and
# only passes the input on.
case $0 in
    */*) dir="${0%/*}/quillmark" ;;
    *) dir= ;;
esac
limits_tmp=
last_tmp=
trap 'rm -f "$limits_tmp" "$last_tmp" 2>/dev/null; exit 0' HUP INT TERM

# Claude Code's input, kept whole so that the previous status line gets exactly the same bytes:
# at most 1 MiB of it, and an input that stalls is given up after one second. The "x" marks a
# read that ended normally and keeps trailing line breaks, which $(...) would drop.
input=
complete=
if [ ! -t 0 ] && { input=$(timeout 1 head -c 1048576 && echo x); } 2>/dev/null; then
    input=${input%x}
    complete=yes
fi

# A file name is usable when nothing is there or a regular file is: anything else (a folder, a
# FIFO) is left alone, and nothing is written.
usable() {
    [ ! -e "$1" ] || [ -f "$1" ]
}

# Only a complete input is recorded: one cut short (stalled, or longer than what is read) says
# nothing about the limits.
if [ -n "$complete" ] && [ -n "$dir" ] && { [ -d "$dir" ] || mkdir -p "$dir" 2>/dev/null; } &&
    usable "$dir/limits.json" && usable "$dir/last-run"; then
    limits_tmp="$dir/.limits.json.$$"
    last_tmp="$dir/.last-run.$$"
    if printf '%s' "$input" | QUILLMARK_LAST_RUN="$last_tmp" LC_ALL=C awk '
        # Reads the input as JSON, byte by byte, and keeps the exact text of the values of the
        # top-level members "rate_limits" and "budget". Only the structure of the whole input
        # is checked (one object, matching brackets, closed strings, keys where keys belong);
        # the values kept are then checked to be JSON in UTF-8, strictly, since they are what
        # limits.json holds. An input as long as the limit of what is read was probably cut:
        # it ends the run with status 3 and no output. An input that is empty or not one JSON
        # object did not come from Claude Code: status 4, no output, and the files stay as they
        # were. A value kept that is not valid: status 5, only the last-run file.
        function skip() { while (p <= n && index(" \t\r\n", substr(s, p, 1))) p++ }
        function valid(text) {
            s = text; n = length(s); p = 1
            if (!item(0)) return 0
            skip()
            return p > n
        }
        function item(depth,   c) {
            if (depth > 64) return 0
            skip(); c = substr(s, p, 1)
            if (c == "{") return container(depth, "}")
            if (c == "[") return container(depth, "]")
            if (c == "\"") return string()
            return scalar()
        }
        function container(depth, closer,   c) {
            p++; skip()
            if (substr(s, p, 1) == closer) { p++; return 1 }
            for (;;) {
                if (closer == "}") {
                    skip()
                    if (substr(s, p, 1) != "\"" || !string()) return 0
                    skip()
                    if (substr(s, p, 1) != ":") return 0
                    p++
                }
                if (!item(depth + 1)) return 0
                skip(); c = substr(s, p, 1); p++
                if (c == closer) return 1
                if (c != ",") return 0
            }
        }
        function scalar(   piece) {
            piece = substr(s, p, 100)
            if (!match(piece, /^(true|false|null|-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)/) ||
                RLENGTH == 100) return 0
            p += RLENGTH
            return 1
        }
        function hex(at,   piece, v, i) {
            piece = substr(s, at, 4)
            if (piece !~ /^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$/) return -1
            v = 0
            for (i = 1; i <= 4; i++) v = v * 16 + index("0123456789abcdef", tolower(substr(piece, i, 1))) - 1
            return v
        }
        # A string: escapes as JSON has them (a surrogate only in a pair), no control
        # characters, and the other bytes well-formed UTF-8.
        function string(   c, b, u, k, j, low, high) {
            p++
            for (;;) {
                if (p > n) return 0
                c = substr(s, p, 1); b = code[c]
                if (c == "\"") { p++; return 1 }
                if (b < 32) return 0
                if (c == "\\") {
                    c = substr(s, p + 1, 1)
                    if (c == "u") {
                        u = hex(p + 2); p += 6
                        if (u < 0 || (u >= 56320 && u < 57344)) return 0
                        if (u >= 55296 && u < 56320) {
                            if (substr(s, p, 2) != "\\u") return 0
                            u = hex(p + 2); p += 6
                            if (u < 56320 || u >= 57344) return 0
                        }
                        continue
                    }
                    if (c == "" || index("\"\\/bfnrt", c) == 0) return 0
                    p += 2
                    continue
                }
                if (b < 128) { p++; continue }
                low = 128; high = 191
                if (b >= 194 && b <= 223) k = 1
                else if (b >= 224 && b <= 239) k = 2
                else if (b >= 240 && b <= 244) k = 3
                else return 0
                if (b == 224) low = 160
                if (b == 237) high = 159
                if (b == 240) low = 144
                if (b == 244) high = 143
                for (j = 1; j <= k; j++) {
                    u = code[substr(s, p + j, 1)]
                    if (u < (j == 1 ? low : 128) || u > (j == 1 ? high : 191)) return 0
                }
                p += k + 1
            }
        }
        BEGIN {
            depth = 0; expect = "object"
            for (i = 1; i < 256; i++) code[sprintf("%c", i)] = i
        }
        {
            n = length($0)
            bytes += n + 1
            from = 1
            for (i = 1; i <= n && !bad; i++) {
                c = substr($0, i, 1)
                if (instring) {
                    if (escaped) escaped = 0
                    else if (c == "\\") escaped = 1
                    else if (c == "\"") {
                        instring = 0
                        if (keyfrom) { key = substr($0, keyfrom, i - keyfrom); keyfrom = 0 }
                    }
                    continue
                }
                if (c == " " || c == "\t" || c == "\r") continue
                if (expect == "object") {
                    if (c != "{") bad = 1
                    depth = 1; stack = "{"; expect = "key"
                    continue
                }
                if (expect == "nothing") { bad = 1; continue }
                if (depth == 1) {
                    if (expect == "key") {
                        if (c == "\"") { instring = 1; keyfrom = i + 1; expect = "colon"; continue }
                        if (c == "}" && !members) { depth = 0; expect = "nothing"; continue }
                        bad = 1; continue
                    }
                    if (expect == "colon") {
                        if (c != ":") bad = 1
                        expect = "value"
                        continue
                    }
                    if (expect == "value") {
                        if (c == "," || c == "}" || c == ":" || c == "]") { bad = 1; continue }
                        expect = "more"
                        members++
                        if (key == "rate_limits" || key == "budget") { capture = key; text = ""; from = i }
                    } else if (c == "," || c == "}") {
                        if (capture != "") {
                            text = text substr($0, from, i - from)
                            sub(/[ \t\r\n]+$/, "", text)
                            value[capture] = text
                            capture = ""
                        }
                        if (c == ",") expect = "key"
                        else { depth = 0; expect = "nothing" }
                        continue
                    }
                }
                if (c == "\"") instring = 1
                else if (c == "{" || c == "[") { depth++; stack = stack c }
                else if (c == "}" || c == "]") {
                    if (depth < 2 || substr(stack, depth, 1) != (c == "}" ? "{" : "[")) bad = 1
                    depth--; stack = substr(stack, 1, depth)
                } else if (c == ":" || c == ",") {
                    if (depth < 2) bad = 1
                }
            }
            if (instring) bad = 1
            if (capture != "") { text = text substr($0, from) "\n" }
        }
        END {
            if (bytes >= 1048576) exit 3
            if (bad || expect != "nothing") exit 4
            srand(); now = sprintf("%.0f", srand())
            out = "{"
            reported = 0
            for (k = 1; k <= 2; k++) {
                name = k == 1 ? "rate_limits" : "budget"
                if (!(name in value)) continue
                if (!valid(value[name])) {
                    print now " invalid" > ENVIRON["QUILLMARK_LAST_RUN"]
                    exit 5
                }
                out = out "\"" name "\":" value[name] ","
                if (substr(value[name], 1, 1) == "{" && index(value[name], "\"")) reported = 1
            }
            print out "\"captured\":" now "}"
            print now " " (reported ? "ok" : "none") > ENVIRON["QUILLMARK_LAST_RUN"]
        }' 2>/dev/null >"$limits_tmp"; then
        mv -f "$limits_tmp" "$dir/limits.json" 2>/dev/null &&
            mv -f "$last_tmp" "$dir/last-run" 2>/dev/null
    elif [ $? -eq 5 ]; then
        mv -f "$last_tmp" "$dir/last-run" 2>/dev/null
    fi 2>/dev/null
    rm -f "$limits_tmp" "$last_tmp" 2>/dev/null
fi

# The previous status line runs exactly as the user wrote it, through the shell, as Claude Code
# ran it, with the same input.
previous="$dir/previous-statusline"
if [ -n "$dir" ] && [ -s "$previous" ]; then
    command=
    while IFS= read -r line || [ -n "$line" ]; do
        command="$command$line
"
    done <"$previous"
    printf '%s' "$input" | /bin/sh -c "$command"
fi
exit 0
