#!/usr/bin/env bash
# The program and D-Bus in an X11 session.
#
# Without a session bus (no address, no bus socket of the user's, no bus that dbus-launch started):
# a start shows the main window and ends without launching a bus or connecting to one: the only
# program run is velkora itself, and it connects only to the X server and to its own instance socket.
#
# With a session bus and a screen reader on (Debian's accessibility bus launcher, accessibility
# enabled): the main window is there for the screen reader, by its caption, on the accessibility
# bus.
#
# usage: session_bus.sh <velkora executable> [<site host it was built with>]
set -euo pipefail

binary=$1
site_host=${2:-}
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-session-bus.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-session-bus
start_xvfb
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON
caption="Velkora Ver 2.5 2011年正月版 [永久免费使用] $site_host"

# ---- No session bus ---------------------------------------------------------------------------
run=$(new_run_dir quiet)
(cd "$run" && exec strace -f -qq -e trace=execve,connect -o "$work/trace" ./velkora </dev/null >"$work/quiet.log" 2>&1) &
tracer=$!
pids+=("$tracer")
wait_for 60 main_window_shown || fail "the main window did not appear without a session bus"
# Once shown the window is ended, and everything the start did is in the trace.
program=$(pgrep -P "$tracer" -x velkora || true)
[ -n "$program" ] || fail "no velkora under strace"
kill -TERM "$program"
wait_exit "$tracer"

programs_run=$(grep -c 'execve(' "$work/trace" || true)
launched=$(grep 'execve(' "$work/trace" | grep -v 'execve("./velkora"' || true)
[ -z "$launched" ] || fail "a start without a session bus ran other programs: $launched"
[ "$programs_run" = 1 ] || fail "velkora was run $programs_run times"
# connect() to anything but the X server's socket and the program's own instance socket (and the
# C library's name service cache, asked for the user's name).
others=$(grep 'connect(' "$work/trace" | grep -v -e '/tmp/.X11-unix/X' -e 'jzyqfhdslinbc' -e '/nscd/socket' || true)
[ -z "$others" ] || fail "a start without a session bus connected to: $others"
echo "no session bus: nothing launched, no bus connected"

# ---- A session bus, and a screen reader listening ---------------------------------------------
dbus-daemon --config-file="$(dirname "${BASH_SOURCE[0]}")/../support/portal/session-bus.conf" --nofork --nopidfile \
    --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
wait_for 10 test -s "$work/bus" || fail "no session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS
# The accessibility bus launcher of the desktop, with its settings in memory; a screen reader
# turns accessibility on.
GSETTINGS_BACKEND=memory /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
a11y_bus=""
launcher_answers() {
    a11y_bus=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
        tr -d ' ')
    [ -n "$a11y_bus" ]
}
wait_for 20 launcher_answers || fail "the accessibility bus launcher did not answer"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

run=$(new_run_dir reader)
start "$run" "$work/reader.log"
reader=$started
wait_for 60 main_window_shown || fail "the main window did not appear with a screen reader on"

# The program's connection on the accessibility bus, its application object's children, and the
# name of the first: the main window's caption.
on_a11y() { dbus-send --bus="$a11y_bus" --print-reply=literal "$@" 2>/dev/null; }
window_name=""
window_for_screen_reader() {
    local name app="" child
    for name in $(on_a11y --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | tr ' ' '\n' | grep '^:'); do
        [ "$(on_a11y --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" |
            awk '{print $2}')" = "$reader" ] && app=$name
    done
    [ -n "$app" ] || return 1
    child=$(on_a11y --dest="$app" /org/a11y/atspi/accessible/root org.a11y.atspi.Accessible.GetChildren |
        grep -o '/org/a11y/atspi/accessible/[0-9]*' | head -n1)
    [ -n "$child" ] || return 1
    window_name=$(on_a11y --dest="$app" "$child" org.freedesktop.DBus.Properties.Get \
        string:org.a11y.atspi.Accessible string:Name | sed 's/^ *variant *//')
    [ "$window_name" = "$caption" ]
}
wait_for 60 window_for_screen_reader ||
    fail "the screen reader does not see the main window (its first window is named '$window_name')"
import -window root "$shot"
echo "screen reader: the main window '$window_name' is on the accessibility bus"
echo "PASS"
