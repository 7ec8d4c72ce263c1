#!/usr/bin/env bash
# Checks the Debian package as a user gets it:
#   1. lintian finds no errors (its warnings and notes are shown);
#   2. it holds exactly what `cmake --install` lays out under /usr, with the
#      same modes and links;
#   3. the program unpacked from it, run by a user who cannot write its folder,
#      starts, keeps its settings in that user's own copy
#      (~/.config/varnoku/varnoku.ini) across two runs, and ends when its main
#      window closes;
#   4. run by root, who could write its folder, it still writes nothing beside
#      itself: root's settings go to root's own copy, which starts from the
#      file an administrator put beside the program.
#
# Usage: check_package.sh DEB BUILD_DIR
# BUILD_DIR is the build the package was made from. Needs an X display with a
# window manager, xdotool, lintian and dpkg-deb. Run as root, the program is
# run as the user nobody, since root may write anywhere, and then as root.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

deb=$1
build_dir=$2
display_name=ぱるきね

failures=0
fail() {
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d)
trap 'session_cleanup; chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
# Readable by the unprivileged user the program runs as.
chmod 755 "$scratch"

# 1. lintian: errors fail, warnings and notes are printed for the record.
echo "== lintian"
if ! lintian --display-info --fail-on error "$deb"; then
    fail "lintian reports errors in $deb"
fi

# 2. Contents against the install layout: each entry as its mode, path and,
# for a link, target, the way dpkg-deb -c shows it.
echo "== contents"
listing_of_package() {
    dpkg-deb -c "$1" | awk '{
        path = $6; sub(/^\.\//, "", path); sub(/\/$/, "", path)
        if (path == "") next
        line = $1 " " path
        if ($7 == "->") line = line " -> " $8
        print line }' | sort
}
listing_of_folder() {
    (cd "$1" && find . -mindepth 1 -printf '%M %P' \( -type l -printf ' -> %l' -o -true \) -printf '\n') |
        sort
}
DESTDIR=$scratch/installed cmake --install "$build_dir" --prefix /usr >/dev/null ||
    fail "cmake --install $build_dir did not succeed"
package_listing=$(listing_of_package "$deb")
install_listing=$(listing_of_folder "$scratch/installed")
if [ -z "$package_listing" ]; then
    fail "dpkg-deb lists nothing in $deb"
elif [ "$package_listing" != "$install_listing" ]; then
    fail "the package differs from the install layout (- package, + cmake --install):"
    diff <(printf '%s\n' "$package_listing") <(printf '%s\n' "$install_listing") |
        grep '^[<>]' | sed 's/^</-/; s/^>/+/' >&2
fi
# Where Debian puts a program's own folder and its launcher.
grep -qx -- '-rwxr-xr-x usr/lib/varnoku/varnoku' <<<"$package_listing" ||
    fail "the package has no executable usr/lib/varnoku/varnoku"
grep -qx -- 'lrwxrwxrwx usr/bin/varnoku -> ../lib/varnoku/varnoku' <<<"$package_listing" ||
    fail "the package's usr/bin/varnoku is not a relative link to ../lib/varnoku/varnoku"

# 3. The program from the package, in a folder its user cannot write.
echo "== program"
session_require_display || exit 1
root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb failed"
program_dir=$root/usr/lib/varnoku
chmod a-w "$program_dir"
home=$scratch/home
mkdir -p "$home" "$scratch/work" "$scratch/runtime"
chmod 700 "$scratch/runtime"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
    # Root writes through any mode bits: the user is nobody, whose home and
    # run-time folder are the scratch ones.
    chown -R nobody: "$home" "$scratch/runtime"
    chmod 777 "$scratch/work"
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    # A display that asks for a cookie gets root's, handed over in a file
    # nobody can read.
    if xauth_file=$(xauth info 2>/dev/null | awk -F': *' '/^Authority file/ { print $2 }') &&
        [ -n "$xauth_file" ] && [ -s "$xauth_file" ]; then
        xauth extract "$scratch/xauthority" "$DISPLAY" 2>/dev/null &&
            chown nobody: "$scratch/xauthority"
    fi
fi
run_env=(env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$home" LANG=C.UTF-8
    XDG_RUNTIME_DIR="$scratch/runtime")
[ -f "$scratch/xauthority" ] && run_env+=(XAUTHORITY="$scratch/xauthority")
# Without this the check would show nothing.
if "${run_as[@]}" test -w "$program_dir"; then
    fail "$program_dir is writable for the user the program runs as"
fi

user_copy=$home/.config/varnoku/varnoku.ini
beside=$program_dir/varnoku.ini
launcher=$root/usr/bin/varnoku

# The first run finds no settings and keeps the defaults in the user's copy;
# the second reads that copy (the maximum and unit put there in between) and
# keeps it.
if run_session "$display_name" "$user_copy" "$scratch/work" "${run_as[@]}" "${run_env[@]}" "$launcher"; then
    if settings_hold "$user_copy" 256 0; then
        printf '[Moji]\r\nMax=1234\r\nByte=1\r\n' >"$user_copy"
        if run_session "$display_name" "$user_copy" "$scratch/work" \
            "${run_as[@]}" "${run_env[@]}" "$launcher"; then
            settings_hold "$user_copy" 1234 1 ||
                fail "the second run did not keep the settings of the user's copy"
        else
            fail "the second run of the packaged program failed"
        fi
    else
        fail "the first run kept no settings in $user_copy"
    fi
else
    fail "the packaged program did not start and end as it should"
fi
for stray in "$beside" "$scratch/work/varnoku.ini"; do
    [ -e "$stray" ] && fail "settings written to $stray"
done

# 4. As root, with a file beside the program for everyone's first settings.
if [ "$(id -u)" -eq 0 ]; then
    echo "== program, as root"
    root_home=$scratch/root-home
    mkdir -p "$root_home" "$scratch/root-runtime"
    chmod 700 "$scratch/root-runtime"
    chmod u+w "$program_dir"
    printf '; for everyone\r\n[Moji]\r\nMax=111\r\nByte=1\r\n' >"$beside"
    chmod a-w "$program_dir"
    beside_state=$(session_file_state "$beside")
    listing_before=$(ls -A "$program_dir")
    root_copy=$root_home/.config/varnoku/varnoku.ini
    root_env=(env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$root_home" LANG=C.UTF-8
        XDG_RUNTIME_DIR="$scratch/root-runtime")
    [ -n "${XAUTHORITY:-}" ] && root_env+=(XAUTHORITY="$XAUTHORITY")
    if run_session "$display_name" "$root_copy" "$scratch/work" "${root_env[@]}" "$launcher"; then
        settings_hold "$root_copy" 111 1 ||
            fail "root's run did not keep its settings in $root_copy, from the file beside the program"
    else
        fail "the packaged program run as root did not start and end as it should"
    fi
    [ "$(session_file_state "$beside")" = "$beside_state" ] ||
        fail "the run as root wrote $beside"
    [ "$(ls -A "$program_dir")" = "$listing_before" ] ||
        fail "the run as root left files beside the program: $(ls -A "$program_dir" | tr '\n' ' ')"
    [ -e "$scratch/work/varnoku.ini" ] && fail "settings written to $scratch/work/varnoku.ini"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of $deb failed" >&2
    exit 1
fi
echo "$deb passes its checks"
