#!/usr/bin/env bash
# Starts the installed program through its link in bin/, closes its main
# window the way a user does (Alt+F4 through the window manager) and checks
# that the settings were written beside the real binary, its folder being
# writable: not beside the link, not in the working folder and not in a
# per-user copy, not even when one is there (left from the package, say).
#
# Usage: run_installed.sh PREFIX DISPLAY_NAME
# Needs an X display with a window manager, and xdotool.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

prefix=$1
display_name=$2

link=$prefix/bin/varnoku
ini=$prefix/lib/varnoku/varnoku.ini

session_require_display || exit 1
if [ ! -x "$link" ]; then
    echo "FAIL: $link is missing; the layout check installs it" >&2
    exit 1
fi

rm -f "$ini" "$prefix/bin/varnoku.ini"
scratch=$(mktemp -d)
trap 'session_cleanup; rm -rf "$scratch"' EXIT
mkdir "$scratch/work" "$scratch/home"
# A copy of the user's own, as a run of the package leaves: not to be read or
# written by a program whose folder can be written.
user_copy=$scratch/home/config/varnoku/varnoku.ini
mkdir -p "$(dirname "$user_copy")"
printf '[Moji]\r\nMax=999\r\nByte=1\r\n' >"$user_copy"
user_copy_state=$(stat -c '%i %Y %s' "$user_copy")

# A home of its own, so a per-user copy would be seen here and the real user's
# settings are never touched.
run_session "$display_name" "$ini" "$scratch/work" \
    env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" "$link" || exit 1

failures=0
# A first run keeps the defaults: maximum 256, counting in characters.
if ! settings_hold "$ini" 256 0; then
    echo "FAIL: closing the window did not keep the defaults in $ini" >&2
    failures=$((failures + 1))
fi
if [ "$(stat -c '%i %Y %s' "$user_copy")" != "$user_copy_state" ]; then
    echo "FAIL: the user's copy $user_copy was written" >&2
    failures=$((failures + 1))
fi
for stray in "$prefix/bin/varnoku.ini" "$scratch/work/varnoku.ini" \
    "$scratch/home/.config/varnoku"; do
    if [ -e "$stray" ]; then
        echo "FAIL: settings written to $stray" >&2
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "the installed program wrote its settings to $ini"
