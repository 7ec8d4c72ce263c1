#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what lands there:
# the real program in a folder of its own, the relative link in bin/, the
# desktop entry, the icons, the AppStream metadata, the manual page, the
# copyright and the changelog, and nothing else; each valid and carrying the
# program's name and version.
#
# Usage: check_layout.sh BUILD_DIR PREFIX DISPLAY_NAME VERSION
set -uo pipefail

build_dir=$1
prefix=$2
display_name=$3
version=$4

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

# Everything installed, files and links, and nothing more.
expected=$(sort <<'EOF'
bin/varnoku
lib/varnoku/varnoku
share/applications/varnoku.desktop
share/doc/varnoku/changelog.gz
share/doc/varnoku/copyright
share/icons/hicolor/128x128/apps/varnoku.png
share/icons/hicolor/16x16/apps/varnoku.png
share/icons/hicolor/256x256/apps/varnoku.png
share/icons/hicolor/32x32/apps/varnoku.png
share/icons/hicolor/48x48/apps/varnoku.png
share/icons/hicolor/64x64/apps/varnoku.png
share/icons/hicolor/scalable/apps/varnoku.svg
share/man/man1/varnoku.1.gz
share/metainfo/varnoku.metainfo.xml
EOF
)
installed=$(find "$prefix" -mindepth 1 ! -type d -printf '%P\n' | sort)
if [ "$installed" != "$expected" ]; then
    fail "the installed files differ from the layout (- expected, + installed):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$installed") | grep '^[<>]' |
        sed 's/^</-/; s/^>/+/' >&2
fi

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
    grep -qF "<release version=\"$version\"" "$metainfo" ||
        fail "$metainfo has no release $version"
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

# The manual page and the changelog, compressed as Debian wants them: at the
# highest level (the gzip header's XFL byte 2), without a name or a time.
for gz in "$prefix/share/man/man1/varnoku.1.gz" "$prefix/share/doc/varnoku/changelog.gz"; do
    [ -f "$gz" ] || continue
    if ! gzip -t "$gz" 2>/dev/null; then
        fail "$gz is not gzip data"
        continue
    fi
    header=$(od -An -tx1 -N10 "$gz" | tr -d ' \n')
    [ "${header:6:2}" = "00" ] || fail "$gz carries a name or other extras (flags ${header:6:2})"
    [ "${header:8:8}" = "00000000" ] || fail "$gz carries a time"
    [ "${header:16:2}" = "02" ] || fail "$gz is not compressed at the highest level"
done
manpage=$prefix/share/man/man1/varnoku.1.gz
if [ -f "$manpage" ]; then
    zcat "$manpage" | grep -q '^\.TH VARNOKU 1 ' || fail "$manpage is not the manual page of varnoku(1)"
    if command -v man >/dev/null 2>&1 && command -v groff >/dev/null 2>&1; then
        page=$(mktemp)
        zcat "$manpage" >"$page"
        # What man and groff say about the page: on a UTF-8 terminal, in the C
        # locale (an ASCII terminal), and read by groff as it stands, with no
        # guess at its encoding. Any warning is a fault in it.
        quiet() {
            local what=$1 warnings
            shift
            warnings=$("$@" 2>&1 >/dev/null)
            [ -z "$warnings" ] || fail "$what warns about $manpage: $warnings"
        }
        quiet "man in C.UTF-8" env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page"
        quiet "man in C" env LC_ALL=C MANWIDTH=80 man --warnings -l "$page"
        quiet "groff -Tutf8" env LC_ALL=C groff -ww -man -Tutf8 -z "$page"
        quiet "groff -Tascii" env LC_ALL=C groff -ww -man -Tascii -z "$page"
        # The program's name as the desktop shows it where Japanese can be
        # shown; nothing but ASCII where it cannot.
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -qF "$display_name" ||
            fail "$manpage does not name $display_name on a UTF-8 terminal"
        LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | LC_ALL=C grep -qP '[^\x00-\x7F]' &&
            fail "$manpage shows characters other than ASCII in the C locale"
        rm -f "$page"
    else
        echo "note: man or groff not installed, manual page not rendered" >&2
    fi
fi
changelog=$prefix/share/doc/varnoku/changelog.gz
if [ -f "$changelog" ]; then
    first=$(zcat "$changelog" | head -n 1)
    [[ "$first" == "varnoku ($version) "* ]] ||
        fail "$changelog starts with '$first', not the entry of $version"
fi
copyright=$prefix/share/doc/varnoku/copyright
if [ -f "$copyright" ]; then
    if ! grep -q '^Copyright: ' "$copyright" || ! grep -q '^License: ' "$copyright"; then
        fail "$copyright names no copyright or licence"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed layout under $prefix is complete"
