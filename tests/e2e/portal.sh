#!/usr/bin/env bash
# The program in a Wayland session, from the outside. Qt runs on a private X server here, as it
# does on Xwayland; the session type tells the program to use every means of a Wayland session: the
# desktop portals (a stand-in portal on a private session bus), X11 grabs and XTest for the windows
# of the X server, and the commands. Without any portal, the desktop binds no hot key: start-up
# shows one information box (no conflict message) at the first start only, saying how to bind the
# two commands, and ALT+P still works in a window of the X server through its grab. With the
# portals, both hot keys are bound under the program's application id without any box, and ALT+P
# pressed on the desktop types the queried answers, one per press: as keysyms through the portal
# while a native Wayland window is active (the X window manager then names no active X window), a
# capital, a small letter and a Chinese character; through XTest once an X window is active.
# Ctrl+F12 hides the main window.
#
# usage: portal.sh <velkora executable> <card database maker> <stand-in portal> <type target>
set -euo pipefail

binary=$1
make_card_db=$2
mock_portal=$3
type_target=$4
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-portal.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-portal
start_xvfb

grid=$'12-70-71\n72-Ab-73\n74-75-5密'
speed_index=4
source "$(dirname "${BASH_SOURCE[0]}")/cards.sh"

# A session bus of our own that starts no installed portal on demand, and a Wayland session.
dbus-daemon --config-file="$(dirname "$mock_portal")/session-bus.conf" --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
pids+=($!)
wait_for 10 test -s "$work/bus" || fail "no private session bus"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS XDG_SESSION_TYPE=wayland

conflict='^热键冲突，被其他程序占用！$'
no_message() { [ -z "$(xdotool search --name "$conflict" 2>/dev/null || true)" ]; }
info='^信息：$'

# active_x_window ID: what the compositor's X window manager says on the root window: the active X
# window, or 0 while a native Wayland window is active.
active_x_window() { xprop -root -f _NET_ACTIVE_WINDOW 32x -set _NET_ACTIVE_WINDOW "$1"; }

# ---- No portal: one information box at the first start, none at the next -----------------------
run=$(new_card_run_dir noportal)
start "$run" "$work/noportal.log"
program=$started
box=$(window_named "$info" 30) || fail "no information box when the desktop binds no hot key"
main_window_hidden || fail "the main window was shown before the information box"
no_message || fail "a conflict message although no program holds the keys"
sleep 0.5 # let it paint
keep_screenshot "${shot%.png}-noportal.png"
answer "$info" Return
wait_for 30 main_window_shown || fail "no main window after the information box"
grep -q '^commandhint=1' "$run/config.ini" || fail "config.ini does not remember the information box"
[ -z "$(xdotool search --name "$info" 2>/dev/null || true)" ] || fail "a second information box appeared"
no_message || fail "a conflict message appeared"
# ALT+P in a window of the X server: its grab fires, and XTest types into the focused window.
query_card
start_target xwindow
xdotool key alt+p
wait_for 15 typed_is 12 || fail "ALT+P in an X window without a portal: the target received '$(typed)'"
kill -TERM "$target_pid" "$program"
wait_exit "$program" 20

start "$run" "$work/noportal-again.log"
program=$started
wait_for 30 main_window_shown || fail "the main window did not appear at the second start"
[ -z "$(xdotool search --name "$info" 2>/dev/null || true)" ] || fail "the information box came again"
no_message || fail "a conflict message at the second start"
kill -TERM "$program"
wait_exit "$program" 20

# ---- With the portals -------------------------------------------------------------------------
calls="$work/portal-calls.log"
/usr/bin/python3 "$mock_portal" --address "$DBUS_SESSION_BUS_ADDRESS" --log "$calls" >"$work/portal.out" 2>"$work/portal.log" &
pids+=($!)
wait_for 20 grep -q '^ready' "$work/portal.out" || fail "the stand-in portal did not start"

# press SHORTCUT: the desktop reports the shortcut pressed and, 50 ms later, let go.
press() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        org.velkora.test.Control.Press string:"$1" uint32:50 >/dev/null
}
# portal_typed: the keysyms pressed through the portal so far, as hex numbers.
portal_typed() {
    /usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1]):
    call = json.loads(line)
    if call["method"] == "NotifyKeyboardKeysym" and call["args"][3] == 1:
        print(hex(call["args"][2]), end=" ")' "$calls"
}
portal_typed_is() { [ "$(portal_typed)" = "$1" ]; }

run=$(new_card_run_dir portal)
start "$run" "$work/portal-run.log"
program=$started
wait_for 30 main_window_shown || fail "the main window did not appear with the portals"
no_message || fail "a hot key was refused although the portals bind both"
[ -z "$(xdotool search --name "$info" 2>/dev/null || true)" ] || fail "an information box although the portal binds both"
grep -q '"method": "Register", "args": \["org.velkora.Velkora"' "$calls" || fail "the program did not name itself"
grep -q '"ctrl-f12".*"CTRL+F12".*"alt-p".*"ALT+p"' "$calls" || fail "Ctrl+F12 and ALT+P were not asked for together"
query_card
window_grab "$shot"

# A native Wayland window is active.
active_x_window 0
expected=""
for keys in "0x31 0x32 " "0x41 0x62 " "0x35 0x1005bc6 " "0x31 0x32 "; do
    expected+=$keys
    press alt-p
    wait_for 15 portal_typed_is "$expected" || fail "after ALT+P the portal had '$(portal_typed)', not '$expected'"
done
grep -q '"method": "SelectDevices".*"types": 1' "$calls" || fail "typing asked for more than a keyboard"
[ "$(grep -c '"method": "Start"' "$calls")" = 1 ] || fail "the consent was asked more than once"

# An X window is active: the same press types through XTest, and nothing through the portal.
start_target xwindow2
active_x_window "$target_window"
press alt-p
wait_for 15 typed_is Ab || fail "ALT+P with an X window active: the target received '$(typed)'"
[ "$(portal_typed)" = "$expected" ] || fail "the portal typed into the X window's place: '$(portal_typed)'"
active_x_window 0

press ctrl-f12
wait_for 10 main_window_hidden || fail "Ctrl+F12 from the portal did not hide the main window"
kill -TERM "$program"
wait_exit "$program" 20

echo "PASS (screenshots: $shot, ${shot%.png}-noportal.png)"
