#!/usr/bin/env bash
# The two commands that a desktop's key bindings run, on a private X server: `velkora --type` does
# what ALT+P does and `velkora --toggle` what Ctrl+F12 does, in the running instance; the start that
# hands them over ends with code 0 and shows nothing. With no instance running it writes one line
# on standard error and ends with code 1, showing no window; any other command line is refused with
# one line of usage and code 2. The commands work also when another program holds ALT+P.
#
# usage: commands.sh <velkora executable> <card database maker> <type target> <key grabber>
set -euo pipefail

binary=$1
make_card_db=$2
type_target=$3
grab_key=$4
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-commands.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-commands
start_xvfb

grid=$'12-70-71\n72-Ab-73\n74-75-5密'
answers=(12 Ab 5密)
speed_index=4
source "$(dirname "${BASH_SOURCE[0]}")/cards.sh"

# command NAME ARGS...: runs the program in the run folder $run with ARGS, as a key binding does
# (no input); sets $rc, and $err to what it wrote on standard error.
command_run() {
    local name=$1
    shift
    rc=0
    (cd "$run" && exec ./velkora "$@" </dev/null >"$work/$name.out" 2>"$work/$name.err") || rc=$?
    err=$(cat "$work/$name.err")
}
one_line() { [ -n "$1" ] && [ "$(printf '%s\n' "$1" | wc -l)" = 1 ]; }
no_window() { [ -z "$(xdotool search --name . 2>/dev/null || true)" ]; }

# ---- No instance: one line, code 1, no window; a wrong command line: usage, code 2 --------------
run=$(new_card_run_dir alone)
for option in --type --toggle; do
    command_run alone "$option"
    [ "$rc" = 1 ] || fail "$option with no instance ended with $rc, not 1"
    one_line "$err" || fail "$option with no instance wrote '$err', not one line"
    [ ! -s "$work/alone.out" ] || fail "$option with no instance wrote on standard output"
    no_window || fail "$option with no instance showed a window"
done
for line in "--bogus" "--type --toggle" "--toggle --toggle" "-platform xcb" "--type now" "type"; do
    # shellcheck disable=SC2086 # the words of the line are the arguments
    command_run usage $line
    [ "$rc" = 2 ] || fail "'$line' ended with $rc, not 2"
    one_line "$err" || fail "'$line' wrote '$err', not one line"
    [[ "$err" == *--type*--toggle* ]] || fail "'$line' did not name the two commands: $err"
done
no_window || fail "a refused command line showed a window"
[ ! -e "$run/skinh.she" ] || fail "a start that only hands over a command wrote the program's files"

# ---- The running instance takes both commands --------------------------------------------------
start "$run" "$work/instance.log"
program=$started
wait_for 30 main_window_shown || fail "the main window did not appear"
query_card
window_grab "$shot"
start_target target1
expected=""
for i in 0 1; do
    expected+=${answers[i]}
    command_run type --type
    [ "$rc" = 0 ] && [ -z "$err" ] || fail "--type ended with $rc: $err"
    wait_for 15 typed_is "$expected" || fail "after --type the target received '$(typed)', not '$expected'"
done
command_run toggle --toggle
[ "$rc" = 0 ] || fail "--toggle ended with $rc: $err"
wait_for 10 main_window_hidden || fail "--toggle did not hide the main window"
expected+=${answers[2]}
command_run type --type
wait_for 15 typed_is "$expected" || fail "--type with the window hidden: the target received '$(typed)', not '$expected'"
command_run toggle --toggle
wait_for 10 main_window_shown || fail "a second --toggle did not show the main window"
kill -TERM "$program"
wait_exit "$program" 20
command_run ended --type
[ "$rc" = 1 ] || fail "--type after the instance ended returned $rc, not 1"

# ---- ALT+P held by another program: its message, and --type still types --------------------------
"$grab_key" alt+p >"$work/grabber.out" 2>"$work/grabber.log" &
pids+=($!)
wait_for 10 grep -q '^grabbed' "$work/grabber.out" || fail "the other client could not take ALT+P"
run=$(new_card_run_dir taken)
start "$run" "$work/taken.log"
program=$started
window_named '^热键冲突，被其他程序占用！$' 30 >/dev/null || fail "no message about the taken ALT+P"
answer '^热键冲突，被其他程序占用！$' Return
wait_for 30 main_window_shown || fail "no main window after the message"
query_card
start_target target2
command_run type --type
wait_for 15 typed_is "${answers[0]}" || fail "--type with ALT+P taken: the target received '$(typed)'"

echo "PASS (screenshot: $shot)"
