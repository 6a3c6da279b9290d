#!/bin/sh
# Builds the pseudo-language's catalogue from the template: each text wrapped in ⟦ ⟧, so that a
# text shown without going through the catalogue stands out as unmarked English.
# Usage: pseudo-catalogue.sh POT MO
set -eu
pot=$1 mo=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
msgen --no-wrap "$pot" |
    sed 's/^"Plural-Forms: .*/"Plural-Forms: nplurals=2; plural=(n != 1);\\n"/' >"$work/en.po"
msgfilter --keep-header --no-wrap -i "$work/en.po" -o "$work/xx.po" sed -e 's/^/⟦/' -e 's/$/⟧/'
mkdir -p "$(dirname "$mo")"
msgfmt --check-format -o "$mo" "$work/xx.po"
