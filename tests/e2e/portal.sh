#!/usr/bin/env bash
# The program in a Wayland session, from the outside. Qt runs on a private X server here, as it
# does on Xwayland; the session type sends the hot keys and the typing to the desktop portals, which
# a stand-in portal on a private session bus provides. Without any portal, start-up refuses both
# hot keys with their two messages and the program then works on. With the portals, both hot keys
# are bound without a message under the program's application id, and ALT+P pressed on the desktop
# types the queried answers, one per press, as keysyms (a capital, a small letter, a Chinese
# character); Ctrl+F12 hides the main window.
#
# usage: portal.sh <velkora executable> <card database maker> <stand-in portal>
set -euo pipefail

binary=$1
make_card_db=$2
mock_portal=$3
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
box_gone() { ! xdotool search --name "$conflict" 2>/dev/null | grep -qx "$box"; }

# ---- No portal: each hot key is refused with its message, then the program works on ----------
run=$(new_card_run_dir noportal)
start "$run" "$work/noportal.log"
program=$started
for hot_key in Ctrl+F12 ALT+P; do
    box=$(window_named "$conflict" 30) || fail "no message about $hot_key without a portal"
    main_window_hidden || fail "the main window was shown before the message about $hot_key"
    sleep 0.5 # let it paint
    import -window root "${shot%.png}-noportal-$hot_key.png"
    xdotool windowfocus "$box" 2>/dev/null || true
    sleep 0.2
    xdotool key Return
    wait_for 10 box_gone || fail "the message about $hot_key did not go"
done
no_message || fail "a third message appeared"
wait_for 30 main_window_shown || fail "no main window after the two messages"
query_card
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
# typed: the keysyms pressed through the portal so far, as hex numbers.
typed() {
    /usr/bin/python3 -c '
import json, sys
for line in open(sys.argv[1]):
    call = json.loads(line)
    if call["method"] == "NotifyKeyboardKeysym" and call["args"][3] == 1:
        print(hex(call["args"][2]), end=" ")' "$calls"
}
typed_is() { [ "$(typed)" = "$1" ]; }

run=$(new_card_run_dir portal)
start "$run" "$work/portal-run.log"
program=$started
wait_for 30 main_window_shown || fail "the main window did not appear with the portals"
no_message || fail "a hot key was refused although the portals bind both"
grep -q '"method": "Register", "args": \["org.velkora.Velkora"' "$calls" || fail "the program did not name itself"
grep -q '"ctrl-f12".*"CTRL+F12".*"alt-p".*"ALT+p"' "$calls" || fail "Ctrl+F12 and ALT+P were not asked for together"
query_card
window_grab "$shot"

expected=""
for keys in "0x31 0x32 " "0x41 0x62 " "0x35 0x1005bc6 " "0x31 0x32 "; do
    expected+=$keys
    press alt-p
    wait_for 15 typed_is "$expected" || fail "after ALT+P the portal had '$(typed)', not '$expected'"
done
grep -q '"method": "SelectDevices".*"types": 1' "$calls" || fail "typing asked for more than a keyboard"
[ "$(grep -c '"method": "Start"' "$calls")" = 1 ] || fail "the consent was asked more than once"

press ctrl-f12
wait_for 10 main_window_hidden || fail "Ctrl+F12 from the portal did not hide the main window"
kill -TERM "$program"
wait_exit "$program" 20

echo "PASS (screenshots: $shot, ${shot%.png}-noportal-*.png)"
