#!/usr/bin/env bash
# The Debian package, built by CPack from this build tree.
#
# check: lintian reports no error; every file lies under /usr; the program, its help, the menu entry
# that starts it by the application id, the icon in every size a menu asks for, an AppStream file
# that appstreamcli accepts, the copyright file, the change log and a manual page that renders
# without a warning and describes every option that the program's own usage line names; Depends
# computed from the shared libraries.
#
# install: the package installed with dpkg into a throwaway root: the machine's own /usr, /var and
# /etc under private overlays in a mount namespace of the test's own, so that the machine never
# gets the package, whatever happens to the test, and tests of other build trees installing the
# same package at the same time never meet it. There, /usr/bin/velkora run by an unprivileged user
# with a fresh HOME under Xvfb shows its main window and keeps tamcard1.mdb, its backup, config.ini
# and skinh.she in ~/.local/share/velkora (0700), shows the help that the package put in
# /usr/share/velkora, and is one instance per user, a portable copy of it included; run by root it
# keeps its files in root's $XDG_DATA_HOME/velkora too. Nothing of either run is written under /usr,
# and the package is removed cleanly. Skipped (exit code 77) where no package can be installed:
# neither root nor allowed to use sudo without a password, or no mount namespace with overlays.
#
# usage: package.sh check|install <build directory> <application id>
set -euo pipefail

mode=$1
build=$(cd "$2" && pwd)
app_id=$3
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-package.png}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

skip() {
    echo "SKIPPED: $*"
    exit 77
}

if [ "$mode" = install ] && [ -z "${VELKORA_E2E_PRIVATE_ROOT:-}" ]; then
    # Root first, then a mount namespace of our own; the script starts again inside it.
    if [ "$(id -u)" != 0 ]; then
        sudo -n true 2>/dev/null || skip "installing a package needs root or sudo without a password"
        exec sudo -n env "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "TMPDIR=${TMPDIR:-/tmp}" "VELKORA_E2E_SCREENSHOT=$shot" \
            "CPACK=${CPACK:-cpack}" bash "$0" "$@"
    fi
    unshare --mount --propagation private true 2>/dev/null || skip "no private mount namespace can be made here"
    export VELKORA_E2E_PRIVATE_ROOT=1
    exec unshare --mount --propagation private bash "$0" "$@"
fi

source "$here/lib.sh"
e2e_begin velkora-e2e-package
layers=""
# The overlays and their layers go before the work directory that holds them (the namespace would
# drop them at its end anyway).
package_cleanup() {
    if [ -n "$layers" ]; then
        kill_own_children
        wait 2>/dev/null || true
        umount -l /usr /var /etc 2>/dev/null || true
        umount -l "$layers" 2>/dev/null || true
    fi
    e2e_cleanup
}
trap package_cleanup EXIT

# build_package: the package of this build tree in $work/pkg; sets $deb.
build_package() {
    (cd "$build" && "${CPACK:-cpack}" -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
        fail "CPack could not build the package: $(tail -n 5 "$work/cpack.log")"
    local debs=("$work"/pkg/*.deb)
    [ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "CPack made no single package: ${debs[*]}"
    deb=${debs[0]}
}

check_package() {
    build_package
    local rc=0 report
    report=$(lintian --fail-on error "$deb" 2>&1) || rc=$?
    report=$(grep -v '^running with root privileges' <<<"$report" || true)
    echo "lintian: ${report:-no tags}"
    [ $rc = 0 ] || fail "lintian reports errors"

    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$work/contents"
    local outside
    outside=$(grep -v -e '^/usr/' -e '^/$' "$work/contents" || true)
    [ -z "$outside" ] || fail "files outside /usr: $outside"
    local icons=() size
    for size in 16 22 24 32 48 64 128 256; do
        icons+=("/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
    done
    local file
    for file in /usr/bin/velkora /usr/share/velkora/help.mht "/usr/share/applications/$app_id.desktop" \
        "/usr/share/metainfo/$app_id.metainfo.xml" "${icons[@]}" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
        /usr/share/man/man1/velkora.1.gz /usr/share/doc/velkora/copyright /usr/share/doc/velkora/changelog.gz; do
        grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
    done

    local root=$work/root
    dpkg-deb -x "$deb" "$root"
    [ -x "$root/usr/bin/velkora" ] || fail "/usr/bin/velkora is not executable"
    for file in "${icons[@]}"; do
        size=$(sed 's|.*/hicolor/\([0-9]*\)x.*|\1|' <<<"$file")
        file "$root$file" | grep -q "PNG image data, $size x $size," || fail "$file is not a ${size}x$size PNG"
    done
    grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "the scalable icon is no SVG"

    local entry=$root/usr/share/applications/$app_id.desktop
    grep -qx 'Exec=velkora' "$entry" || fail "the menu entry does not start velkora: $(grep '^Exec' "$entry")"
    grep -qx "Icon=$app_id" "$entry" || fail "the menu entry's icon is not $app_id"
    local meta=$root/usr/share/metainfo/$app_id.metainfo.xml
    appstreamcli validate --no-net "$meta" >"$work/appstream.log" 2>&1 ||
        fail "appstreamcli refuses the AppStream file: $(cat "$work/appstream.log")"
    grep -qF "<id>$app_id</id>" "$meta" || fail "the AppStream id is not $app_id"
    grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$meta" ||
        fail "the AppStream file does not launch $app_id.desktop"

    # Depends as dpkg-shlibdeps found them: the C library, Qt's widgets, SQLite.
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for file in libc6 libqt6widgets6 libsqlite3-0; do
        grep -qE "(^|, )$file( |,|$)" <<<"$depends" || fail "Depends lacks $file: $depends"
    done

    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
        "$root/usr/share/doc/velkora/copyright" || fail "the copyright file is not machine-readable"
    local version
    version=$(dpkg-deb -f "$deb" Version)
    zcat "$root/usr/share/doc/velkora/changelog.gz" | head -n1 | grep -qF "velkora ($version) " ||
        fail "the change log does not begin with version $version"

    # The manual page: no warning from groff, and an entry for every option of the usage line.
    local man=$root/usr/share/man/man1/velkora.1.gz warnings usage option
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$man" 2>/dev/null | col -b >"$work/man.txt"
    rc=0
    usage=$("$root/usr/bin/velkora" --no-such-option 2>&1 >/dev/null </dev/null) || rc=$?
    [ $rc = 2 ] || fail "an unknown option ended with code $rc, not 2: $usage"
    local options=0
    for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" || true); do
        [ "$option" = --no-such-option ] && continue
        options=$((options + 1))
        awk '/^OPTIONS/ { o = 1; next } /^[A-Z]/ { o = 0 } o' "$work/man.txt" | grep -qE "^ +$option( |$)" ||
            fail "the manual page has no entry for $option"
    done
    echo "PASS: $(wc -l <"$work/contents") paths, $options options in the manual page, Depends: $depends"
}

# ---- install ---------------------------------------------------------------------------------

# private_root: overlays over the machine's /usr, /var and /etc, whose changes go to a tmpfs of
# this namespace and end with it.
private_root() {
    layers=$work/layers
    mkdir -p "$layers"
    mount -t tmpfs -o mode=0755 velkora-e2e "$layers" || skip "no tmpfs can be mounted here"
    local dir
    for dir in usr var etc; do
        mkdir -p "$layers/$dir/upper" "$layers/$dir/work"
        mount -t overlay velkora-e2e -o "lowerdir=/$dir,upperdir=$layers/$dir/upper,workdir=$layers/$dir/work" "/$dir" ||
            skip "no overlay can be mounted over /$dir here"
    done
}

# Written under /usr since the package was installed (the upper layer of its overlay).
usr_changes() { (cd "$layers/usr/upper" && find . -mindepth 1 | sort); }

# as_user HOME LOG ARGS...: runs ARGS as the unprivileged user with a fresh environment of a
# desktop session, in the background; sets $started.
as_user() {
    local home=$1 log=$2
    shift 2
    setpriv --reuid="$user" --regid="$group" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$home" USER=tester XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" \
        QT_QPA_PLATFORM=xcb LANG=C.UTF-8 ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$@" </dev/null >"$log" 2>&1 &
    started=$!
    pids+=("$started")
}

# user_home NAME: a fresh home folder of the unprivileged user, with its runtime folder.
user_home() {
    local home=$work/$1
    mkdir -m 0700 "$home" "$home/run"
    chown -R "$user:$group" "$home"
    echo "$home"
}

install_package() {
    # The unprivileged user: the one who asked through sudo, else nobody.
    user=${SUDO_UID:-65534}
    group=${SUDO_GID:-65534}
    [ "$user" != 0 ] || user=65534 group=65534
    chmod 0711 "$work" # the user's home lies inside
    build_package
    private_root
    start_xvfb # also a root environment inside $work, for the run as root below

    dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || fail "dpkg could not install the package: $(cat "$work/dpkg-install.log")"
    [ "$(dpkg-query -W -f='${Status}' velkora)" = "install ok installed" ] || fail "the package is not installed"
    dpkg -L velkora | sort >"$work/package-files"
    usr_changes >"$work/usr-installed"

    # ---- The unprivileged user's first start -------------------------------------------------
    local home data
    home=$(user_home user)
    data=$home/.local/share/velkora
    as_user "$home" "$work/velkora.log" /usr/bin/velkora
    local program=$started
    wait_for 60 main_window_shown || fail "the installed program showed no main window"
    wait_for 10 test -f "$data/tamcard1.mdb" || fail "no tamcard1.mdb in $data"
    [ "$(stat -c '%a %u' "$data")" = "700 $user" ] || fail "the data folder is $(stat -c '%a, owner %u' "$data")"
    [ "$(head -c 15 "$data/tamcard1.mdb")" = "SQLite format 3" ] || fail "tamcard1.mdb is not a new database"
    [ -s "$data/skinh.she" ] || fail "no skinh.she in $data"

    # The backup and config.ini through the maintenance window: 备份数据.
    xdotool windowfocus --sync "$(main_window)" 2>/dev/null || true
    sleep 0.3
    xdotool key F5
    wait_for 30 shown_window_named '^数据库管理工具 -By:quenmar$' || fail "F5 opened no maintenance window"
    local tool=$shown
    eval "$(xdotool getwindowgeometry --shell "$tool")"
    sleep 0.3
    xdotool mousemove $((X + 74)) $((Y + 222)) click 1
    answer '^提示$' Return
    [ -f "$data/tamcard1.mdb.bak" ] || fail "no backup in $data"
    # The time is stored once the message about the backup is answered.
    backup_time_stored() { grep -q '^baktime=.\+' "$data/config.ini" 2>/dev/null; }
    wait_for 30 backup_time_stored || fail "no config.ini with the backup time in $data"
    xdotool mousemove $((X + 138)) $((Y + 294)) click 1 # 返回主界面
    wait_for 10 window_gone "$tool" || fail "返回主界面 did not close the maintenance window"

    # F1: the help that the package put in /usr/share/velkora, not the message that it is missing.
    xdotool windowfocus --sync "$(main_window)" 2>/dev/null || true
    sleep 0.3
    xdotool key F1
    wait_for 30 shown_window_named '使用说明' || fail "F1 showed no help"
    [ -z "$(xdotool search --onlyvisible --name '^信息：$' 2>/dev/null || true)" ] || fail "F1 said the help is missing"
    import -window root "$shot" 2>/dev/null || true

    # ---- One instance per user: the installed program again, and a portable copy -------------
    as_user "$home" "$work/second.log" /usr/bin/velkora
    wait_exit "$started" 60
    [ "$rc" = 0 ] || fail "a second start ended with code $rc"
    mkdir "$home/portable"
    cp /usr/bin/velkora "$home/portable/velkora"
    chown -R "$user:$group" "$home/portable"
    as_user "$home" "$work/portable.log" "$home/portable/velkora"
    wait_exit "$started" 60
    [ "$rc" = 0 ] || fail "a portable copy started beside the installed program ended with code $rc"
    [ "$(ls -A "$home/portable")" = velkora ] || fail "the portable copy wrote: $(ls -A "$home/portable")"
    [ "$(xdotool search --onlyvisible --name '^Velkora Ver ' | wc -l)" = 1 ] || fail "a second main window appeared"
    kill -0 "$program" 2>/dev/null || fail "the first instance ended"

    kill -TERM "$program"
    wait_exit "$program" 60
    wait_for 30 main_window_hidden || fail "the main window stayed after the program ended"

    # ---- Root, who may write /usr/bin, keeps the files in its own data folder too --------------
    local root_data=$work/root-data
    (cd / && XDG_DATA_HOME="$root_data" exec /usr/bin/velkora </dev/null >"$work/root.log" 2>&1) &
    program=$!
    pids+=("$program")
    wait_for 60 main_window_shown || fail "the installed program run by root showed no main window"
    wait_for 10 test -f "$root_data/velkora/tamcard1.mdb" || fail "root's run kept no tamcard1.mdb in $root_data/velkora"
    kill -TERM "$program"
    wait_exit "$program" 60

    # ---- Nothing of either run under /usr ------------------------------------------------------
    usr_changes >"$work/usr-after-runs"
    cmp -s "$work/usr-installed" "$work/usr-after-runs" ||
        fail "written under /usr: $(comm -13 "$work/usr-installed" "$work/usr-after-runs" | tr '\n' ' ')"

    # ---- Removed cleanly, the user's cards kept ----------------------------------------------
    dpkg --purge velkora >"$work/dpkg-purge.log" 2>&1 || fail "dpkg could not remove the package: $(cat "$work/dpkg-purge.log")"
    dpkg-query -W -f='${Status}' velkora 2>/dev/null | grep -q 'install ok installed' && fail "the package is still installed"
    local left=() path
    while IFS= read -r path; do
        [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
    done <"$work/package-files"
    [ ${#left[@]} = 0 ] || fail "left after removal: ${left[*]}"
    [ ! -e /usr/share/velkora ] || fail "/usr/share/velkora is left after removal"
    [ -f "$data/tamcard1.mdb" ] || fail "the removal took the user's cards"
    echo "PASS: installed, run as user $user and as root, removed; $(wc -l <"$work/package-files") paths"
}

case $mode in
check) check_package ;;
install) install_package ;;
*) fail "unknown mode $mode" ;;
esac
