#!/usr/bin/env bash
# The program in a real Wayland session: sway, headless, with Xwayland, the program a native
# Wayland client as Qt makes it there. sway binds no global key for a program, so the user binds the
# two commands instead; `swaymsg exec '<program> --type'` runs one just as a sway key binding does.
#
#  - With no instance running, `velkora --type` ends with code 1, one line on standard error and
#    no window.
#  - The first start shows one information box, no box that blames another program; config.ini
#    remembers it.
#  - The card is queried from the keyboard (a virtual keyboard of the test's own).
#  - `--type` types the answers exactly (digits, a capital and a small letter, ASCII punctuation, a
#    Chinese character) into a native GTK 3 entry, one answer per command, through the
#    compositor's virtual keyboard; into a GTK entry of Xwayland through XTest, and ALT+P in that
#    window fires through Xwayland's grab.
#  - `--toggle` hides and shows the main window.
#
# sway refuses to run as root. Run as root (as CI runs), the session runs as nobody, in folders of
# its own that this script hands to it; everything of the session carries a mark in its
# environment, by which the end of the script finds and ends it, failed or not.
#
# usage: sway.sh <velkora executable> <card database maker> <virtual keyboard> <GTK field script>
set -euo pipefail

binary=$1
make_card_db=$2
virtual_keys=$3
gtk_field=$4
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-sway.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-sway
for tool in sway swaymsg Xwayland grim xdotool python3 setpriv; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

grid=$'12-70-71\n72-A#b-73\n74-75-5密!'
answers=(12 'A#b' '5密!')
speed_index=4
source "$(dirname "${BASH_SOURCE[0]}")/cards.sh"

# ---- The session's user, its environment, and its end ------------------------------------------
mark="VELKORA_SWAY_TEST=$work"
session_env=(PATH=/usr/bin:/bin "HOME=$work/home" "XDG_RUNTIME_DIR=$work/xdg" "XDG_CONFIG_HOME=$work/config"
    "XDG_CACHE_HOME=$work/cache" LANG=C.UTF-8 "ASAN_OPTIONS=${ASAN_OPTIONS:-}" "$mark" XDG_SESSION_TYPE=wayland
    NO_AT_BRIDGE=1 WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1)
if [ "$(id -u)" = 0 ]; then
    # Xwayland lets in the clients of the user that started it by name, so the session's user is
    # one with a name: nobody.
    session_uid=$(id -u nobody)
    session_gid=$(id -g nobody)
    session_user=(setpriv --reuid="$session_uid" --regid="$session_gid" --clear-groups --inh-caps=-all)
else
    session_uid=$(id -u)
    session_gid=$(id -g)
    session_user=()
fi
# as_session COMMAND...: runs COMMAND in the session; `exec "${session[@]}" COMMAND` after
# session_command does the same in place of the calling (sub)shell, so that $! is the command.
session_command() { session=("${session_user[@]}" env -i "${session_env[@]}"); }
as_session() {
    session_command
    "${session[@]}" "$@"
}

x_number=""
session_cleanup() {
    exec 7>&- 2>/dev/null || true
    # Found by their mark; the program itself hides its environment (it is not dumpable) from all
    # but root, and is ended through $pids as well.
    local p round
    for round in TERM TERM TERM KILL; do
        local left=()
        for p in /proc/[0-9]*; do
            grep -qsaF "$mark" "$p/environ" 2>/dev/null && left+=("${p#/proc/}")
        done
        [ ${#left[@]} -eq 0 ] && break
        kill -"$round" "${left[@]}" 2>/dev/null || true
        sleep 1
    done
    # What Xwayland leaves behind in the shared folders when it does not end by itself.
    if [ -n "$x_number" ]; then
        for p in "/tmp/.X$x_number-lock" "/tmp/.X11-unix/X$x_number"; do
            [ "$(stat -c %u "$p" 2>/dev/null)" = "$session_uid" ] && rm -f "$p"
        done
    fi
    e2e_cleanup
}
trap session_cleanup EXIT

# ---- The session ---------------------------------------------------------------------------------
mkdir -m 700 "$work/xdg" "$work/home" "$work/config" "$work/cache"
cp "$virtual_keys" "$work/virtual_keys"
cp "$gtk_field" "$work/gtk_field.py"
run=$(new_card_run_dir run)
cat >"$work/sway.conf" <<'EOF'
xwayland enable
output HEADLESS-1 resolution 1280x800 position 0 0
default_border none
default_floating_border none
EOF
mkfifo "$work/keys"
chown -R "$session_uid:$session_gid" "$work"

as_session sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
sway_started() { compgen -G "$work/xdg/sway-ipc.*.sock" >/dev/null && compgen -G "$work/xdg/wayland-[0-9]" >/dev/null; }
wait_for 30 sway_started || fail "sway did not start"
session_env+=("SWAYSOCK=$(compgen -G "$work/xdg/sway-ipc.*.sock" | head -n1)"
    "WAYLAND_DISPLAY=$(basename "$(compgen -G "$work/xdg/wayland-[0-9]" | head -n1)")")
# sway hands its own DISPLAY (Xwayland's) to what it runs.
as_session swaymsg exec "echo \$DISPLAY >$work/home/display" >/dev/null
wait_for 20 test -s "$work/home/display" || fail "sway did not run a command"
display=$(cat "$work/home/display")
[ -n "$display" ] || fail "sway runs no Xwayland"
x_number=${display#:}
session_env+=("DISPLAY=$display")

# windows: one line a window of the session: name|app id or X class|shell|x y w h (its content)|focused
windows() {
    as_session swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("type") in ("con", "floating_con") and node.get("shell"):
        r, w = node["rect"], node.get("window_rect") or {"x": 0, "y": 0, "width": 0, "height": 0}
        ident = node.get("app_id") or (node.get("window_properties") or {}).get("class") or ""
        print("%s|%s|%s|%d %d %d %d|%s" % (node.get("name"), ident, node.get("shell"),
              r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"], node.get("focused")))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
}
# window_line PREFIX: the first window whose line starts with PREFIX (taken literally).
window_line() { windows | awk -v prefix="$1" 'index($0, prefix) == 1 && !found { print; found = 1 }'; }
has_window() { [ -n "$(window_line "$1")" ]; }
no_window() { [ -z "$(window_line "$1")" ]; }
focused() { [[ "$(window_line "$1")" == *'|True' ]]; }
# field_window SHELL: the line of the GTK field that runs on SHELL (xdg_shell or xwayland).
field_window() { windows | awk -F'|' -v shell="$1" '$1 == "velkora gtk field" && $3 == shell'; }

screen_grab() { as_session grim - >"$1"; }
# The main window's own picture, for the query helpers of cards.sh.
window_grab() {
    local x y w h
    read -r x y w h < <(window_line 'Velkora Ver ' | cut -d'|' -f4)
    [ -n "${h:-}" ] && as_session grim -g "$x,$y ${w}x$h" - >"$1"
}
main_window_shown() { has_window 'Velkora Ver '; }
main_window_hidden() { no_window 'Velkora Ver '; }

# The test's keyboard: one virtual keyboard for the whole run (keys REQUEST...: waits until the
# compositor has taken every request).
as_session "$work/virtual_keys" <"$work/keys" >"$work/keys.out" 2>"$work/keys.log" &
pids+=($!)
exec 7>"$work/keys"
wait_for 20 grep -q '^ready' "$work/keys.out" || fail "the test's virtual keyboard did not start"
sent=0
done_count() { grep -c '^done' "$work/keys.out" || true; }
keys() {
    local request
    for request in "$@"; do
        echo "$request" >&7
        sent=$((sent + 1))
    done
    wait_for 20 all_taken || fail "the compositor took $(done_count) of $sent requests, the last: $*"
}
all_taken() { [ "$(done_count)" -ge "$sent" ]; }

# command OPTION: the program run as a sway key binding runs it.
command() { as_session swaymsg exec "$run/velkora $1" >/dev/null; }

# ---- No instance: code 1, one line, no window -------------------------------------------------------
rc=0
(cd "$run" && as_session ./velkora --type </dev/null >"$work/alone.out" 2>"$work/alone.err" 7>&-) || rc=$?
[ "$rc" = 1 ] || fail "--type with no instance ended with $rc, not 1"
[ "$(wc -l <"$work/alone.err")" = 1 ] || fail "--type with no instance wrote: $(cat "$work/alone.err")"
no_window "" || fail "--type with no instance left a window: $(windows)"

# ---- The first start: one information box, no conflict ----------------------------------------------
(cd "$run" && session_command && exec "${session[@]}" ./velkora </dev/null >"$work/velkora.log" 2>&1 7>&-) &
program=$!
pids+=("$program")
wait_for 60 has_window '信息：|' || fail "no information box at the first start: $(windows)"
no_window '热键冲突，被其他程序占用！' || fail "a box blames another program for the hot keys"
main_window_hidden || fail "the main window came before the information box"
screen_grab "${shot%.png}-information.png"
keys "key Return"
wait_for 30 main_window_shown || fail "no main window after the information box: $(windows)"
grep -q '^commandhint=1' "$run/config.ini" || fail "config.ini does not remember the information box"
no_window '信息：|' || fail "a second information box"

# ---- The query, from the keyboard ---------------------------------------------------------------------
# Start-up leaves the focus on the search type; three Tabs reach the card list, Space selects its
# row, five more the first coordinate box (past the account, the serial and their copy buttons).
wait_for 10 focused 'Velkora Ver ' || fail "the main window does not have the focus"
keys "key Tab" "key Tab" "key Tab" "key space"
wait_for 15 find_cells || fail "selecting the card did not enable the query boxes"
answers_shown && fail "answers are shown before the query"
keys "key Tab" "key Tab" "key Tab" "key Tab" "key Tab" "type a1" "key Tab" "type b2" "key Tab" "type c3"
wait_for 15 answers_shown || fail "the query did not show answers"
window_grab "$shot"

# ---- A native GTK entry: --type, one answer each --------------------------------------------------------
gtk_field_start() { # NAME BACKEND
    field_out="$work/$1.out"
    (as_session env GDK_BACKEND="$2" python3 "$work/gtk_field.py" >"$field_out" 2>"$work/$1.log" 7>&-) &
    pids+=($!)
    wait_for 30 grep -qs '^ready ' "$field_out" || fail "the $2 GTK field did not take the focus: $(windows)"
}
field_text() { awk '/^text / { t = substr($0, 6) } END { printf "%s", t }' "$field_out"; }
field_is() { [ "$(field_text)" = "$1" ]; }

gtk_field_start native wayland
[ -n "$(field_window xdg_shell)" ] || fail "the native field is no Wayland window: $(windows)"
expected=""
for i in 0 1 2 0; do
    expected+=${answers[i]}
    command --type
    wait_for 20 field_is "$expected" || fail "native field: '$(field_text)' after --type, not '$expected'"
done
screen_grab "${shot%.png}-native.png"

# ---- A GTK entry of Xwayland: --type through XTest, ALT+P through Xwayland's grab ------------------------
gtk_field_start xwayland x11
[[ "$(field_window xwayland)" == *'|True' ]] || fail "the X field is no focused Xwayland window: $(windows)"
command --type
wait_for 20 field_is "${answers[1]}" || fail "Xwayland field: '$(field_text)' after --type, not '${answers[1]}'"
as_session xdotool key alt+p
wait_for 20 field_is "${answers[1]}${answers[2]}" ||
    fail "Xwayland field: '$(field_text)' after ALT+P, not '${answers[1]}${answers[2]}'"

# ---- --toggle hides and shows the main window --------------------------------------------------------------
command --toggle
wait_for 20 main_window_hidden || fail "--toggle did not hide the main window"
command --toggle
wait_for 20 main_window_shown || fail "a second --toggle did not show the main window"
no_window '热键冲突，被其他程序占用！' || fail "a box blames another program for the hot keys"

kill -TERM "$program"
wait_exit "$program" 30
[ "$rc" = 143 ] || fail "the program ended with $rc after SIGTERM"
echo "PASS (screenshots: $shot, ${shot%.png}-information.png, ${shot%.png}-native.png)"
