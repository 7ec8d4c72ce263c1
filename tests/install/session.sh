# One run of an installed program as its user has it: started, its main window
# shown, closed the way a user closes it, and ended. Sourced by the checks of
# the installed program and of the package; needs an X display with a window
# manager, and xdotool.
# shellcheck shell=bash

session_pid=

# Ends a program that a failed session left running; for the callers' traps.
session_cleanup() {
    if [ -n "$session_pid" ] && kill -0 "$session_pid" 2>/dev/null; then
        kill "$session_pid" 2>/dev/null
        wait "$session_pid" 2>/dev/null
    fi
    session_pid=
}

# Fails unless there is a display to run on and xdotool to drive it.
session_require_display() {
    if [ -z "${DISPLAY:-}" ]; then
        echo "FAIL: no X display (run through scripts/test or scripts/package, which provide one)" >&2
        return 1
    fi
    if ! command -v xdotool >/dev/null 2>&1; then
        echo "FAIL: xdotool is not installed" >&2
        return 1
    fi
}

# What identifies one version of a file: an atomic save replaces the file, so
# its inode changes even when its bytes do not.
session_file_state() {
    stat -c '%i %Y %s' "$1" 2>/dev/null || echo absent
}

# run_session DISPLAY_NAME SETTINGS_FILE WORK_DIR COMMAND...
# Starts COMMAND in WORK_DIR (so a file written relative to the working folder
# lands there), waits for the window titled DISPLAY_NAME, checks that
# SETTINGS_FILE is still as it was (only closing writes the settings), closes
# the window with Alt+F4 through the window manager and waits for the program
# to end. Returns 1, having said why, when the window never shows, the file
# was written early, the window does not close, the program does not end or
# it ends with a status other than 0.
run_session() {
    local display_name=$1 settings_file=$2 work_dir=$3
    shift 3
    local before
    before=$(session_file_state "$settings_file")

    (cd "$work_dir" && exec "$@") &
    session_pid=$!

    # Bounded waits only, so a program that never shows its window or never
    # quits fails here instead of hanging the suite.
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^${display_name}\$" | head -n 1)
    if [ -z "$window" ]; then
        echo "FAIL: no window titled '$display_name' appeared" >&2
        session_cleanup
        return 1
    fi
    if [ "$(session_file_state "$settings_file")" != "$before" ]; then
        echo "FAIL: $settings_file was written before the window was closed" >&2
        session_cleanup
        return 1
    fi

    # Alt+F4 goes through the window manager, as a user's close does. A
    # window that has just been mapped may not take the key yet (the window
    # manager may still be managing it), so the close is repeated until the
    # program ends.
    local closed=false
    for _ in $(seq 1 12); do
        xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null
        if timeout 5 tail --pid="$session_pid" -f /dev/null; then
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
        session_cleanup
        return 1
    fi
    local status=0
    wait "$session_pid" || status=$?
    session_pid=
    if [ "$status" -ne 0 ]; then
        echo "FAIL: the program exited with status $status" >&2
        return 1
    fi
}

# settings_hold FILE MAX BYTE
# Whether FILE holds the settings a close writes: section Moji with the
# maximum MAX and the unit BYTE (0 characters, 1 bytes). Shows what it found
# when not; the caller says what that means.
settings_hold() {
    local file=$1 max=$2 byte=$3 line missing=0
    if [ ! -f "$file" ]; then
        echo "  there is no $file" >&2
        return 1
    fi
    for line in '\[Moji\]' "Max *= *$max" "Byte *= *$byte"; do
        if ! tr -d '\r' <"$file" | grep -qx "$line"; then
            echo "  $file lacks '$line'" >&2
            missing=1
        fi
    done
    if [ "$missing" -ne 0 ]; then
        sed 's/^/  | /' "$file" >&2
        return 1
    fi
}
