#!/bin/sh
# The Debian package that `make package` builds, built from this build tree into a temporary
# folder: its name, its files and its control fields, read with dpkg-deb; the checks that
# distributions run (lintian, appstreamcli, desktop-file-validate), which must find no error and
# no warning; and the program run from the package unpacked into an empty root. Skipped (77)
# where the Debian tools it needs are missing.
#   tests/app/package-test.sh BUILD-DIR VERSION
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg file lintian appstreamcli desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
check() { # what, command...: runs the command, reports it when it fails
    what=$1; shift
    if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAILED: $what"; failed=1; fi
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    exit 1
fi
deb="$out/brimwell_${version}_$(dpkg --print-architecture).deb"
check "named brimwell_<version>_<architecture>.deb" test -f "$deb"

dpkg-deb -c "$deb" | awk '{ print $1, $NF }' >"$out/files"
has() { # mode-prefix path
    grep -q "^$1.* \\./$2\$" "$out/files"
}
check "the program, executable" has -rwxr-xr-x usr/bin/brimwell
check "only the program on the PATH" test "$(grep -c ' \./usr/bin/.' "$out/files")" = 1
check "the status-line script in the program's helper folder, executable" \
    has -rwxr-xr-x usr/libexec/brimwell/quillmark-statusline.sh
check "the manual page" has -rw-r--r-- usr/share/man/man1/brimwell.1.gz
check "the copyright file" has -rw-r--r-- usr/share/doc/brimwell/copyright
check "the changelog" has -rw-r--r-- usr/share/doc/brimwell/changelog.gz
id=io.github.brimwell.brimwell
check "the menu entry" has -rw-r--r-- "usr/share/applications/$id.desktop"
check "the AppStream description" has -rw-r--r-- "usr/share/metainfo/$id.metainfo.xml"
check "the D-Bus interface's description" has -rw-r--r-- "usr/share/dbus-1/interfaces/$id.Usage.xml"
for size in 16 22 24 32 48 64 128 256 512; do
    check "the ${size}px icon" has -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/brimwell.png"
done
check "nothing outside /usr" sh -c "! awk '{ print \$2 }' '$out/files' | grep -v '^\\./usr/' | grep -v '^\\./\$'"
root="$out/root"
dpkg-deb -x "$deb" "$root"
check "the program is stripped" sh -c "! file '$root/usr/bin/brimwell' | grep -q 'not stripped'"
check "the menu entry starts the program" grep -q '^Exec=brimwell$' "$root/usr/share/applications/$id.desktop"
check "the menu entry's action opens the running program's panel" \
    grep -qx 'Exec=brimwell --show' "$root/usr/share/applications/$id.desktop"
check "the menu entry has one main category" grep -qx 'Categories=Utility;' "$root/usr/share/applications/$id.desktop"

# What distributions check, at error and warning level. The output is shown when one fails.
checked() { # what, command...: like check, with the command's output on failure
    what=$1; shift
    if "$@" >"$out/checked.log" 2>&1; then echo "ok: $what"; else
        echo "FAILED: $what"; sed 's/^/    /' "$out/checked.log"; failed=1; fi
}
checked "lintian finds no error or warning" \
    lintian --fail-on error,warning "$deb"
checked "the AppStream description validates" \
    appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
checked "the menu entry validates" \
    desktop-file-validate "$root/usr/share/applications/$id.desktop"
newest_release=$(grep -o '<release version="[^"]*"' "$root/usr/share/metainfo/$id.metainfo.xml" |
    head -n 1 | cut -d'"' -f2)
check "the newest AppStream release is $version" test "$newest_release" = "$version"
check "the newest changelog entry is $version" sh -c \
    "gzip -dc '$root/usr/share/doc/brimwell/changelog.gz' | head -n 1 | grep -q '^brimwell ($version) '"

# The program from the unpacked package, in a home of its own: its help, and the status-line
# script installed from its helper folder and run the way Claude Code runs it.
home="$out/home"
mkdir -p "$home/.claude"
run() { env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@"; }
help_shown() { run "$root/usr/bin/brimwell" --help | grep -q '^Usage: brimwell'; }
check "brimwell --help from the package" help_shown
run "$root/usr/bin/brimwell" --install-status-line >"$out/install.log" 2>&1
check "the status-line install from the package" \
    cmp "$root/usr/libexec/brimwell/quillmark-statusline.sh" "$home/.claude/quillmark-statusline.sh"
printf '%s' '{"rate_limits":{"five_hour":{"used_percentage":42,"resets_at":1765650000}}}' |
    run sh "$home/.claude/quillmark-statusline.sh" >/dev/null 2>&1
check "the installed script passes the limits on" \
    grep -q '"used_percentage": *42' "$home/.claude/quillmark/limits.json"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: brimwell" test "$(field Package)" = brimwell
check "Version: $version" test "$(field Version)" = "$version"
check "Architecture: $(dpkg --print-architecture)" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libicu72 \
    qt6-qpa-plugins qt6-wayland; do
    check "depends on $package" sh -c "printf '%s' '$depends' | tr ',' '\\n' | grep -q '^ *$package\\( \\|\$\\)'"
done
# Installing and removing runs nothing of ours, so the user's files are never touched.
check "no maintainer scripts" sh -c "dpkg-deb -e '$deb' '$out/control' && ! ls '$out/control' | grep -q 'inst\\|rm'"
exit $failed
