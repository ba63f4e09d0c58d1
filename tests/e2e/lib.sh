# Shared by the end-to-end scripts: a fresh work directory removed at the end, a private X server,
# run directories holding the program, and polling helpers. Sourced after `set -euo pipefail`;
# the script sets $binary (the program) and $shot (where screenshots go) first.

# e2e_begin PREFIX: the work directory $work, and the clean-up that kills everything in $pids.
e2e_begin() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    pids=()
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    kill_own_children
    wait 2>/dev/null || true
    rm -rf "$work"
}

# kill_own_children: ends, the hard way, each process of $pids that this script started and that
# has not been waited for. A pid whose process has ended and been waited for is handed out again
# by the system, on a busy machine soon: killing it could end another test's program.
kill_own_children() {
    local p
    for p in "${pids[@]}"; do
        [ "$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')" = "$$" ] && kill -9 "$p" 2>/dev/null || true
    done
}

# screen_grab FILE: a screenshot of the whole screen; a script on another display server replaces it.
screen_grab() { import -window root "$1"; }
# keep_screenshot FILE: a screenshot for people to look at, never a reason to fail: taking one
# walks the windows, and one that goes meanwhile makes it fail.
keep_screenshot() { screen_grab "$1" 2>/dev/null || echo "no screenshot $1 (a window went while it was taken)" >&2; }

# fail MESSAGE: reports, keeps a screenshot of the whole screen and the ends of the logs, ends.
fail() {
    echo "FAIL: $*" >&2
    screen_grab "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${shot%.png}-failure.png" &&
        echo "screen at the failure: ${shot%.png}-failure.png" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    local p code
    for p in "${pids[@]}"; do
        ps -o pid=,stat=,etime=,args= -p "$p" >&2 && continue
        # How it ended: its exit code, or 128 + the signal that ended it (127: already waited for).
        code=0
        wait "$p" 2>/dev/null || code=$?
        echo "$p has ended with $code" >&2
    done
    exit 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# xvfb_listens PID NUMBER: the process PID holds the listening socket of display NUMBER, the
# abstract one that clients try first; so every client of ":NUMBER" reaches that process.
xvfb_listens() {
    local inode
    inode=$(awk -v path="@/tmp/.X11-unix/X$2" '$6 == "01" && $8 == path { print $7 }' /proc/net/unix)
    [ -n "$inode" ] && ls -l "/proc/$1/fd" 2>/dev/null | grep -qF "socket:[$inode]"
}

# start_xvfb: a private X server on a display number it picks itself, and a per-user environment
# (the instance lock above all) inside the work directory. Servers of other tests start and end
# beside it, so the number it reports is checked to be its own before it is used; if not, a new
# server is started.
start_xvfb() {
    local attempt xvfb number
    for attempt in 1 2 3 4 5; do
        : >"$work/display"
        # No reset when the last client leaves: a client that connects just then would be cut off
        # by the reset (after the check below, or between two programs of a test).
        Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
        xvfb=$!
        pids+=("$xvfb")
        wait_for 10 test -s "$work/display" || true
        number=$(head -n1 "$work/display")
        export DISPLAY=":$number"
        [ -n "$number" ] && xvfb_listens "$xvfb" "$number" && xdpyinfo >/dev/null 2>&1 && break
        echo "Xvfb $xvfb did not take display ':$number' as its own; starting another" >&2
        kill "$xvfb" 2>/dev/null || true
        [ "$attempt" = 5 ] && fail "no private Xvfb could be started"
    done
    export QT_QPA_PLATFORM=xcb
    # An X11 session: a Wayland session around the tests would send the program to the portals.
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE
    export XDG_RUNTIME_DIR="$work/xdg" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
    mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
}

# new_run_dir NAME: a run directory holding only the program.
new_run_dir() {
    mkdir "$work/$1"
    cp "$binary" "$work/$1/velkora"
    echo "$work/$1"
}

# start DIR LOG: starts the program in DIR, as a user would, with no input; sets $started.
start() {
    (cd "$1" && exec ./velkora </dev/null >"$2" 2>&1) &
    started=$!
    pids+=("$started")
}

# window_named REGEX [SECONDS]: the id of the first shown window whose name matches, or nothing.
# Shown, not only made: a window is named before it is mapped, and a click or a screenshot of it
# until then would miss it.
window_named() {
    local deadline=$((SECONDS + ${2:-30})) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# wait_exit PID [SECONDS]: waits for the program to end; sets $rc to its exit code.
wait_exit() {
    local deadline=$((SECONDS + ${2:-30}))
    while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -0 "$1" 2>/dev/null && fail "process $1 did not end"
    rc=0
    wait "$1" || rc=$?
}

# main_window: the id of the shown main window, or nothing.
main_window() { xdotool search --onlyvisible --name '^Velkora Ver ' 2>/dev/null | head -n1; }
main_window_shown() { [ -n "$(main_window)" ]; }
main_window_hidden() { [ -z "$(main_window)" ]; }

# answer REGEX [-t TEXT] KEYS...: waits for the window whose name matches to be shown, focuses it
# (waiting until it has the focus: keys sent before would go to another window on a busy machine),
# types TEXT when given, presses the keys, and waits for the window to go.
answer() {
    local name=$1 id
    shift
    wait_for 30 shown_window_named "$name" || fail "no window named $name"
    id=$shown
    xdotool windowfocus --sync "$id" 2>/dev/null || true
    sleep 0.2
    if [ "${1:-}" = -t ]; then
        xdotool type --delay 30 "$2"
        shift 2
    fi
    [ $# -gt 0 ] && xdotool key "$@"
    wait_for 30 window_gone "$id" || fail "window $name stayed after $*"
}
# shown_window_named REGEX: sets $shown to the first shown window whose name matches.
shown_window_named() { shown=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1); [ -n "$shown" ]; }
# window_gone ID: the window no longer exists or is no longer shown.
window_gone() { ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; }

# start_target NAME [--qt]: the type target ($type_target, set by the script), a separate program
# whose window takes the keyboard focus and records each character it receives; sets $target_out.
start_target() {
    target_out="$work/$1.out"
    "$type_target" ${2:-} >"$target_out" 2>"$work/$1.log" &
    target_pid=$!
    pids+=("$target_pid")
    wait_for 15 grep -q '^ready ' "$target_out" || fail "the type target did not take the focus"
    target_window=$(awk '/^ready / { print $2; exit }' "$target_out")
}

# typed: the characters the target received so far, in order, as one text.
typed() { awk 'NR > 1 { printf "%s", $2 }' "$target_out"; }
typed_is() { [ "$(typed)" = "$1" ]; }
