#!/usr/bin/env bash
# Run by hand, not by `make test` (it needs some 150 KDE packages: kwin-wayland,
# xdg-desktop-portal, xdg-desktop-portal-kde, qtwayland5). The program as a native Wayland client
# under a headless KWin (virtual back end) with Debian's own desktop portal and its KDE back end:
# its windows carry the application id of its desktop entry, it asks the real portal for Ctrl+F12
# and ALT+P, and when the portal binds neither (Debian 12's KDE back end binds no shortcut for a
# program that runs outside a sandbox, whose application id the portal does not learn) start-up
# shows one information box on how to bind the two commands, no conflict message, and the main
# window follows. Windows are seen and closed through KWin's
# scripting interface, since no input can be injected into KWin from outside.
#
# usage: kwin_portal.sh <velkora executable>   (exits 77 when the KDE stack is not installed)
set -euo pipefail
# A sanitizer build's leak report at the end is not what this checks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

binary=$1
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-kwin-portal
for tool in kwin_wayland /usr/libexec/xdg-desktop-portal /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

export XDG_RUNTIME_DIR="$work/xdg" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE WAYLAND_DISPLAY=velkora-test
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset DISPLAY

# A session bus that starts the installed portal on demand, as a desktop's does.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
wait_for 10 test -s "$work/bus" || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# KWin carries file capabilities that a container may refuse to grant: a copy runs without them.
cp "$(command -v kwin_wayland)" "$work/kwin_wayland"
"$work/kwin_wayland" --virtual --socket "$WAYLAND_DISPLAY" --width 1024 --height 768 >"$work/kwin.log" 2>&1 &
pids+=($!)
wait_for 20 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "KWin did not start"
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME
wait_for 20 dbus-send --session --dest=org.kde.KWin --print-reply /Scripting org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 ||
    fail "KWin's scripting interface did not come up"
dbus-monitor --session "interface='org.freedesktop.portal.Request'" "interface='org.freedesktop.portal.GlobalShortcuts'" \
    >"$work/portal-calls.txt" 2>/dev/null &
pids+=($!)

# kwin_js CODE: runs CODE in KWin; what it print()s lands in kwin.log, prefixed with "js: ".
scripts=0
kwin_js() {
    scripts=$((scripts + 1))
    printf '%s\n' "$1" >"$work/script$scripts.js"
    local id
    id=$(dbus-send --session --dest=org.kde.KWin --print-reply=literal /Scripting org.kde.kwin.Scripting.loadScript \
        string:"$work/script$scripts.js" string:"velkora$scripts" | awk '{ print $2 }')
    dbus-send --session --dest=org.kde.KWin --print-reply "/$id" org.kde.kwin.Script.run >/dev/null
    sleep 0.3
    dbus-send --session --dest=org.kde.KWin --print-reply /Scripting org.kde.kwin.Scripting.unloadScript \
        string:"velkora$scripts" >/dev/null
}
# windows: one line per window: caption|application id|desktop file name.
windows() {
    local tag="list$((scripts + 1))"
    kwin_js "workspace.clientList().forEach(function (c) { print('$tag ' + c.caption + '|' + c.resourceClass + '|' + c.desktopFileName); });"
    sed -n "s/^js: $tag //p" "$work/kwin.log"
}
window_shown() { windows | grep -q "$1"; }
close_window() { kwin_js "workspace.clientList().forEach(function (c) { if (c.caption == '$1') c.closeWindow(); });"; }

run=$(new_run_dir run)
(cd "$run" && QT_QPA_PLATFORM=wayland exec ./velkora </dev/null >"$work/velkora.log" 2>&1) &
program=$!
pids+=("$program")

conflict='热键冲突，被其他程序占用！'
info='信息：'
wait_for 30 window_shown "^$info|" || fail "no information box about binding the commands"
windows | grep -qx "$info|org.velkora.Velkora|org.velkora.Velkora" ||
    fail "the box's window lacks the application id: $(windows)"
windows | grep -q "^$conflict|" && fail "a message blames another program"
close_window "$info"
wait_for 30 window_shown '^Velkora Ver ' || fail "no main window after the information box: $(windows)"
windows | grep '^Velkora Ver ' | grep -q '|org.velkora.Velkora|org.velkora.Velkora$' || fail "the main window lacks the application id"
windows | grep -q "^\($conflict\|$info\)|" && fail "another box appeared"

echo "--- what the portal answered to BindShortcuts:"
grep -A8 'member=Response' "$work/portal-calls.txt" | tail -n 9
kill -TERM "$program"
wait_exit "$program" 20
echo "PASS"
