#!/usr/bin/env bash
# Starts the installed program through its link in bin/, closes its main
# window the way a user does (Alt+F4 through the window manager) and checks
# that the settings were written beside the real binary, not beside the link
# and not in the working folder.
#
# Usage: run_installed.sh PREFIX DISPLAY_NAME
# Needs an X display with a window manager, and xdotool.
set -uo pipefail

prefix=$1
display_name=$2

link=$prefix/bin/varnoku
program_dir=$prefix/lib/varnoku

if [ -z "${DISPLAY:-}" ]; then
    echo "FAIL: no X display (run through scripts/test, which provides one)" >&2
    exit 1
fi
if ! command -v xdotool >/dev/null 2>&1; then
    echo "FAIL: xdotool is not installed" >&2
    exit 1
fi
if [ ! -x "$link" ]; then
    echo "FAIL: $link is missing; the layout check installs it" >&2
    exit 1
fi

rm -f "$program_dir/varnoku.ini" "$prefix/bin/varnoku.ini"
work_dir=$(mktemp -d)
program_pid=
cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null
        wait "$program_pid" 2>/dev/null
    fi
    rm -rf "$work_dir"
}
trap cleanup EXIT

# Started from elsewhere, so a settings file written relative to the working
# folder would be caught.
(cd "$work_dir" && exec "$link") &
program_pid=$!

# Bounded waits only, so a program that never shows its window or never
# quits fails here instead of hanging the suite.
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${display_name}\$" | head -n 1)
if [ -z "$window" ]; then
    echo "FAIL: no window titled '$display_name' appeared" >&2
    exit 1
fi
# Only closing writes the settings, so the file seen below is the close's.
if [ -e "$program_dir/varnoku.ini" ]; then
    echo "FAIL: varnoku.ini was written before the window was closed" >&2
    exit 1
fi

# Alt+F4 goes through the window manager, as a user's close does. A window
# that has just been mapped may not take the key yet (the window manager may
# still be managing it), so the close is repeated until the program ends.
closed=false
for _ in $(seq 1 12); do
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
    if timeout 5 tail --pid="$program_pid" -f /dev/null; then
        closed=true
        break
    fi
done
if [ "$closed" != true ]; then
    if xdotool getwindowname "$window" >/dev/null 2>&1; then
        echo "FAIL: the main window did not close on Alt+F4" >&2
    else
        echo "FAIL: the program did not end after its main window was closed" >&2
    fi
    exit 1
fi
wait "$program_pid"
status=$?
program_pid=
failures=0
if [ "$status" -ne 0 ]; then
    echo "FAIL: the program exited with status $status" >&2
    failures=$((failures + 1))
fi

ini=$program_dir/varnoku.ini
if [ ! -f "$ini" ]; then
    echo "FAIL: closing the window wrote no $ini" >&2
    failures=$((failures + 1))
else
    # A first run keeps the defaults: maximum 256, counting in characters.
    for line in '\[Moji\]' 'Max *= *256' 'Byte *= *0'; do
        tr -d '\r' <"$ini" | grep -qx "$line" || {
            echo "FAIL: $ini lacks '$line':" >&2
            cat "$ini" >&2
            failures=$((failures + 1))
        }
    done
fi
for stray in "$prefix/bin/varnoku.ini" "$work_dir/varnoku.ini"; do
    if [ -e "$stray" ]; then
        echo "FAIL: settings written to $stray" >&2
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || exit 1
echo "the installed program wrote its settings to $ini"
