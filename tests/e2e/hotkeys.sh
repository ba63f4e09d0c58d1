#!/usr/bin/env bash
# The hot keys of the built program, used from another program on a private X server: a card on
# file is queried through the window (A1 B2 C3, moved on and queried by the program itself), then
# ALT+P in the type target's focused window types the answers one per press, cycling; the
# full-input box ticked by a click is written to config.ini at once and the next press types the
# rest of the cycle and wraps, with the chosen pause between the answers; Ctrl+F12 hides and shows
# the main window and ALT+P works while it is hidden. Then, with Ctrl+F12 held by another client,
# start-up shows its message, and once that is dismissed ALT+P still types. The characters that the
# keyboard lacks (Ä, ö, 密) are bound for typing only while the target reads them: the keyboard map
# is again the one from before typing after the target has them, after the program is ended by
# SIGTERM while they are bound, and at the next start after a crashed run left one bound.
#
# usage: hotkeys.sh <velkora executable> <card database maker> <type target> <key grabber> <keymap>
set -euo pipefail

binary=$1
make_card_db=$2
type_target=$3
grab_key=$4
keymap=$5
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-hotkeys.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-hotkeys
start_xvfb

# The card: letters across, so A1 B2 C3 are the diagonal. The answers hold a capital (typed with
# Shift), a small letter, a Latin-1 letter of each case (no key of their own in the keyboard map;
# the server keeps such a pair on one keycode) and a Chinese character (no key either).
grid=$'12-70-71\n72-AbÄö-73\n74-75-5密'
answers=(12 AbÄö 5密)
# 低速, the entry with index 4 of the speed list: 500 ms after each answer. Seen from the target,
# a gap may come out shorter by however late the character before it was read there; the bound
# leaves 100 ms for that and still tells the pause from the default 中速 (300 ms).
speed_index=4
pause_floor_ms=400

source "$(dirname "${BASH_SOURCE[0]}")/cards.sh"

# press_expect KEYS TEXT WHAT: presses KEYS and waits until the target holds TEXT in all.
press_expect() {
    xdotool key "$1"
    wait_for 15 typed_is "$2" || fail "$3: the target received '$(typed)', not '$2'"
}

# The keyboard map: whether any keycode holds 密 (U+5BC6), whether keycodes are listed as bound for
# typing on the root window, and whether the map is the one from before typing.
mi_keysym=0x1005bc6
mi_bound() { "$keymap" | grep -qi " $mi_keysym\b"; }
keycodes_listed() { xprop -root _VELKORA_TYPING_KEYCODES 2>/dev/null | grep -q ' = '; }
keymap_clean() { "$keymap" | cmp -s - "$work/keymap-before" && ! keycodes_listed; }
keymap_changes() { "$keymap" | diff "$work/keymap-before" - | grep '^>' | tr '\n' ' '; }

# ---- A card on file, queried through the window ----------------------------------------------
run=$(new_card_run_dir first)
start "$run" "$work/first.log"
program=$started
wait_for 30 main_window_shown || fail "the main window did not appear"
"$keymap" >"$work/keymap-before"
query_card
window_grab "$shot"
echo "answers shown: $shot"

# ---- Single presses type one answer each, cycling --------------------------------------------
start_target target1
expected=""
for i in 0 1 2 0; do
    expected+=${answers[i]}
    press_expect alt+p "$expected" "ALT+P press for answer $((i + 1))"
done

# ---- Full-input mode: ticking the box is saved at once; one press types the rest of the cycle ---
# The click activates the main window, as on any desktop; the user then clicks back into the field.
xdotool mousemove --window "$main" $((315 + 1 + 9 + 8)) $((client_top + 56 + 246 + 8 + 8)) click 1
onehot_saved() { grep -q '^onehot=1' "$run/config.ini"; }
wait_for 10 onehot_saved || fail "ticking 启用全输模式 did not write onehot=1: $(tr '\r\n' '  ' <"$run/config.ini")"
grep -q "^onehotspeed=$speed_index" "$run/config.ini" || fail "the speed setting changed"
xdotool windowfocus --sync "$target_window"
before=$(($(wc -l <"$target_out") - 1))
expected+=${answers[1]}${answers[2]}${answers[0]}
press_expect alt+p "$expected" "ALT+P in full-input mode after one answer"
# Each answer comes whole and is followed by the pause of 低速 before the next one: AbÄö, 5密, 12
# are 8 characters, the 2nd answer starting at the 5th, the 3rd at the 7th.
mapfile -t stamps < <(awk -v skip="$before" 'NR > 1 + skip { print $1 }' "$target_out")
[ "${#stamps[@]}" = 8 ] || fail "full input delivered ${#stamps[@]} characters, not 8"
for boundary in 4 6; do
    gap=$(((stamps[boundary] - stamps[boundary - 1]) / 1000000))
    echo "pause before the answer at character $((boundary + 1)): $gap ms"
    [ "$gap" -ge "$pause_floor_ms" ] || fail "the pause between two answers was $gap ms, under $pause_floor_ms ms"
done

# ---- Ctrl+F12 hides and shows the main window; ALT+P types while it is hidden -----------------
xdotool key ctrl+F12
wait_for 10 main_window_hidden || fail "Ctrl+F12 did not hide the main window"
expected+=${answers[1]}${answers[2]}${answers[0]}
press_expect alt+p "$expected" "ALT+P with the main window hidden"
xdotool key ctrl+F12
wait_for 10 main_window_shown || fail "a second Ctrl+F12 did not show the main window"
sleep 0.5
[ "$(typed)" = "$expected" ] || fail "the target received '$(typed)' after the last press, not '$expected'"

# ---- The keyboard map after typing and after SIGTERM -------------------------------------------
# This target takes no part in the ping that tells when a program has read its keys, so 密 goes
# after a short grace.
wait_for 30 keymap_clean || fail "the keyboard map kept what typing bound: $(keymap_changes)"
kill -TERM "$target_pid"
# A Qt target that is stopped cannot read its keys nor answer the ping: 密 stays bound, and
# SIGTERM to the program now must still take it out of the keyboard map.
start_target target-stopped --qt
kill -STOP "$target_pid"
xdotool key alt+p
wait_for 10 mi_bound || fail "typing did not bind 密 for the stopped target"
keycodes_listed || fail "the keycode bound for typing is not listed on the root window"
kill -TERM "$program"
wait_exit "$program" 20
[ "$rc" = 143 ] || fail "the program ended with $rc after SIGTERM, not by the signal"
keymap_clean || fail "the keyboard map kept what typing bound after SIGTERM: $(keymap_changes)"
kill -CONT "$target_pid"
kill -TERM "$target_pid"

# ---- A crash left 密 bound: the next start clears it --------------------------------------------
"$keymap" crashed "$mi_keysym" >/dev/null || fail "could not bind 密 as a crashed run would"
mi_bound || fail "密 was not bound"

# ---- Ctrl+F12 held by another client: the message, then ALT+P still works ----------------------
"$grab_key" ctrl+F12 >"$work/grabber.out" 2>"$work/grabber.log" &
pids+=($!)
wait_for 10 grep -q '^grabbed' "$work/grabber.out" || fail "the other client could not take Ctrl+F12"
run=$(new_card_run_dir taken)
start "$run" "$work/taken.log"
program=$started
box=$(window_named '^热键冲突，被其他程序占用！$' 30) || fail "no message about the taken hot key"
main_window_hidden || fail "the main window was shown before the message was dismissed"
sleep 0.5 # let it paint
keep_screenshot "${shot%.png}-taken.png"
answer '^热键冲突，被其他程序占用！$' Return
wait_for 30 main_window_shown || fail "no main window after the message was dismissed"
wait_for 30 keymap_clean || fail "the start did not clear what the crashed run left bound"
[ -z "$(xdotool search --name '^热键冲突，被其他程序占用！$' 2>/dev/null || true)" ] ||
    fail "a second message appeared: ALT+P was refused too"
query_card
start_target target2
press_expect alt+p "${answers[0]}" "ALT+P with Ctrl+F12 taken"
# Ctrl+F12 goes to the client that holds it; the main window stays.
xdotool key ctrl+F12
wait_for 10 grep -q '^pressed ' "$work/grabber.out" || fail "the other client did not get its Ctrl+F12"
main_window_shown || fail "Ctrl+F12 held by another client hid the main window"

echo "PASS (screenshots: $shot, ${shot%.png}-taken.png)"
