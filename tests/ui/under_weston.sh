#!/usr/bin/env bash
# Runs a command on a private, headless weston: the Wayland session a test
# needs. Exits 77 (a skip) where weston or Qt's Wayland plugin is missing.
set -uo pipefail

if ! command -v weston >/dev/null 2>&1; then
    echo "weston is not installed: skipped" >&2
    exit 77
fi
if ! compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null; then
    echo "Qt's Wayland platform plugin is not installed (qt6-wayland): skipped" >&2
    exit 77
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=wayland-varnoku-test
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=$socket \
    --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston=$!
cleanup() {
    kill "$weston" 2>/dev/null
    wait "$weston" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

for _ in $(seq 200); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston" 2>/dev/null || break
    sleep 0.05
done
if [ ! -S "$runtime/$socket" ]; then
    echo "weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    exit 1
fi

env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$@"
