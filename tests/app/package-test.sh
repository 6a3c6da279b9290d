#!/bin/sh
# The Debian package that `make package` builds, built from this build tree into a temporary
# folder: its name, its files and its control fields, read with dpkg-deb. Skipped (77) where
# the Debian tools it needs are missing.
#   tests/app/package-test.sh BUILD-DIR VERSION
build=$1
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg file; do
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
check "the status-line script beside it, executable" has -rwxr-xr-x usr/bin/quillmark-statusline.sh
check "the menu entry" has -rw-r--r-- usr/share/applications/brimwell.desktop
check "the AppStream description" has -rw-r--r-- usr/share/metainfo/brimwell.metainfo.xml
for size in 16 22 24 32 48 64 128 256 512; do
    check "the ${size}px icon" has -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/brimwell.png"
done
check "nothing outside /usr" sh -c "! awk '{ print \$2 }' '$out/files' | grep -v '^\\./usr/' | grep -v '^\\./\$'"
check "the program is stripped" sh -c "dpkg-deb -x '$deb' '$out/root' && ! file '$out/root/usr/bin/brimwell' | grep -q 'not stripped'"
check "the menu entry starts the program" grep -q '^Exec=brimwell$' "$out/root/usr/share/applications/brimwell.desktop"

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
