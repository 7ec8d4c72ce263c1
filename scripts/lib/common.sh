# Shared by the scripts in scripts/: installing what is missing and building.
# shellcheck shell=bash

VARNOKU_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the build, the tests, the benchmarks and the screenshots need.
VARNOKU_PACKAGES=(
    build-essential cmake ninja-build pkg-config python3
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-qpa-plugins libqt6test6 libgl-dev
    libxcb1-dev
    qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-ipafont-gothic
    xvfb xauth openbox xdotool x11-utils imagemagick
    desktop-file-utils appstream man-db groff-base
    dbus-daemon dbus-bin at-spi2-core python3-pyatspi
    fcitx5 fcitx5-mozc mozc-server fcitx5-frontend-qt6
    weston qt6-wayland
    python3-matplotlib
    libxcb-xfixes0-dev libx11-dev libxtst-dev xclip
    libsm-dev libice-dev
    clang libclang-rt-dev llvm
    fonts-noto-color-emoji
    qt6ct
)

# What `scripts/test --windows` needs besides: the plain libraries built with
# mingw-w64 against GoogleTest's sources, their tests run under wine.
VARNOKU_WINDOWS_PACKAGES=(
    cmake ninja-build libgtest-dev
    g++-mingw-w64-x86-64-posix wine64
)

varnoku_log() { printf '==> %s\n' "$*" >&2; }

# Installs whichever of the packages named (VARNOKU_PACKAGES when none is) is
# missing, as root or through sudo.
varnoku_install_deps() {
    local missing=() pkg wanted=("$@")
    [ ${#wanted[@]} -gt 0 ] || wanted=("${VARNOKU_PACKAGES[@]}")
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if ! command -v apt-get >/dev/null 2>&1; then
        varnoku_log "missing packages and no apt-get: ${missing[*]}"
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            varnoku_log "need root or sudo to install: ${missing[*]}"
            return 1
        fi
    fi
    varnoku_log "installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into $VARNOKU_BUILD (default: build/ in the tree);
# only $VARNOKU_TARGET when that is set, and the project in $VARNOKU_SOURCE
# (default: the whole tree) when that is set.
varnoku_build() {
    local build_dir=${VARNOKU_BUILD:-$VARNOKU_ROOT/build}
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    # ccache, where it is installed, shares compiled files between checkouts.
    # Turning hash_dir off takes CCACHE_NOHASHDIR: ccache refuses "false" as
    # the value of a boolean variable such as CCACHE_HASHDIR.
    local launcher=()
    if command -v ccache >/dev/null 2>&1; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        # ccache takes any value of CCACHE_HASHDIR as "on" and refuses
        # "false"; leaving the folder out of the hash is CCACHE_NOHASHDIR.
        export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$VARNOKU_ROOT}
        [ -n "${CCACHE_HASHDIR:-}" ] || export CCACHE_NOHASHDIR=1
    fi
    cmake -S "${VARNOKU_SOURCE:-$VARNOKU_ROOT}" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="${VARNOKU_BUILD_TYPE:-RelWithDebInfo}" \
        -DVARNOKU_WERROR=ON "${launcher[@]}" "$@"
    local target=()
    [ -n "${VARNOKU_TARGET:-}" ] && target=(--target "$VARNOKU_TARGET")
    cmake --build "$build_dir" --parallel "$jobs" "${target[@]}"
}

# Runs a command with an X display: the current one if there is one, otherwise
# a private Xvfb with a window manager (so windows get real frames), of
# $VARNOKU_SCREEN pixels (default 1600x1000).
varnoku_with_display() {
    if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
        "$@"
        return
    fi
    # Xvfb picks a free display itself and writes its number once it takes
    # connections: choosing one here could race with another run on this
    # machine starting at the same moment, and two suites on one display take
    # each other's clipboard and windows.
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${VARNOKU_SCREEN:-1600x1000}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    local xvfb_pid=$!
    local tries=0
    until [ -s "$display_file" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
            kill "$xvfb_pid" 2>/dev/null
            rm -f "$display_file"
            varnoku_log "Xvfb did not start"
            return 1
        fi
        sleep 0.1
    done
    local display_number
    display_number=$(head -n 1 "$display_file")
    rm -f "$display_file"
    DISPLAY=":$display_number" openbox >/dev/null 2>&1 &
    local wm_pid=$!
    # Programs started before the window manager has taken the screen are
    # mapped without it and framed afterwards where they happen to be: wait
    # until it names itself on the root window.
    tries=0
    until DISPLAY=":$display_number" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        grep -q 'window id'; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$wm_pid" 2>/dev/null; then
            kill "$wm_pid" "$xvfb_pid" 2>/dev/null
            varnoku_log "openbox did not start"
            return 1
        fi
        sleep 0.1
    done
    local status=0
    DISPLAY=":$display_number" "$@" || status=$?
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    wait "$wm_pid" "$xvfb_pid" 2>/dev/null
    return $status
}

# Options for programs built with the sanitizers: stop at the first fault
# with a stack, find leaks at exit, and leave alone the system libraries'
# leaks listed in scripts/lsan.supp.
varnoku_sanitizer_env() {
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$VARNOKU_ROOT/scripts/lsan.supp:print_suppressions=0}
}
