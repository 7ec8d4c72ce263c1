#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what lands there:
# the real program in a folder of its own, the relative link in bin/, the
# desktop entry, the icons and the AppStream metadata, each valid and carrying
# the program's name and version.
#
# Usage: check_layout.sh BUILD_DIR PREFIX DISPLAY_NAME VERSION_TEXT
set -uo pipefail

build_dir=$1
prefix=$2
display_name=$3
version_text=$4

failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

rm -rf "$prefix"
if ! cmake --install "$build_dir" --prefix "$prefix"; then
    echo "FAIL: cmake --install did not succeed" >&2
    exit 1
fi

program=$prefix/lib/varnoku/varnoku
link=$prefix/bin/varnoku

# The real binary: a file, not a link, that can be run.
if [ -L "$program" ] || [ ! -f "$program" ] || [ ! -x "$program" ]; then
    fail "$program is not an executable file"
fi

# The launcher: a relative link, so the prefix can be moved as a whole.
if [ ! -L "$link" ]; then
    fail "$link is not a symbolic link"
else
    target=$(readlink "$link")
    [ "$target" = "../lib/varnoku/varnoku" ] || fail "$link points to '$target'"
    [ "$(readlink -f "$link")" = "$(readlink -f "$program")" ] ||
        fail "$link does not lead to $program"
fi

# Icons: every size in its own folder, each PNG really that size.
png_size() {
    # Width and height are the big-endian words at bytes 16 and 20 of the IHDR.
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/varnoku.png
    if [ ! -f "$icon" ]; then
        fail "missing $icon"
        continue
    fi
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] ||
        fail "$icon is not a PNG"
    actual=$(png_size "$icon")
    [ "$actual" = "${size}x${size}" ] || fail "$icon is $actual, not ${size}x${size}"
done
svg=$prefix/share/icons/hicolor/scalable/apps/varnoku.svg
if [ ! -f "$svg" ] || ! grep -q '<svg ' "$svg"; then
    fail "missing or empty $svg"
fi

desktop=$prefix/share/applications/varnoku.desktop
metainfo=$prefix/share/metainfo/varnoku.metainfo.xml

if [ ! -f "$desktop" ]; then
    fail "missing $desktop"
else
    # The launcher and the icon are found by name through bin/ and hicolor/.
    for line in "Name=$display_name" "Name[ja]=$display_name" "Exec=varnoku" "Icon=varnoku" \
        "Type=Application" "Terminal=false"; do
        grep -qxF "$line" "$desktop" || fail "$desktop lacks '$line'"
    done
    grep -qE '^Categories=(.*;)?Utility;' "$desktop" || fail "$desktop is not in Utility"
    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
    else
        echo "note: desktop-file-validate not installed, entry not validated" >&2
    fi
fi

if [ ! -f "$metainfo" ]; then
    fail "missing $metainfo"
else
    grep -qF "<release version=\"$version_text\"" "$metainfo" ||
        fail "$metainfo has no release $version_text"
    grep -qF "<name>$display_name</name>" "$metainfo" || fail "$metainfo lacks the name"
    grep -qF '<launchable type="desktop-id">varnoku.desktop</launchable>' "$metainfo" ||
        fail "$metainfo does not launch varnoku.desktop"
    if command -v appstreamcli >/dev/null 2>&1; then
        # The component id is the plain program name, matching the installed
        # file names, rather than a reverse domain name.
        appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo" ||
            fail "appstreamcli rejects $metainfo"
    else
        echo "note: appstreamcli not installed, metadata not validated" >&2
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed layout under $prefix is complete"
