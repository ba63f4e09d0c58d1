#!/usr/bin/env bash
# The program against a site of its own on 127.0.0.1 that misbehaves: it trickles one byte every
# 2 s, takes requests and never answers, sends a change text of 100 MB, and pictures that decode
# to 125 MB each. Each start must reach its window or message within the request's deadline and a
# margin for a busy machine (the check is the deadline, not a stopwatch), with the peak resident
# memory (VmHWM) under 300 MB, and no request may carry credentials.
#
# usage: online_hostile.sh <velkora built for 127.0.0.1:PORT> <site server> <PORT> [SCENARIO...]
#        (the scenarios: trickle stall huge-changes huge-pictures; all when none is named)
set -euo pipefail

binary=$1
site=$2
port=$3
shift 3
scenarios=${*:-trickle stall huge-changes huge-pictures}
shot="$PWD/e2e-online-hostile.png"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

e2e_begin velkora-online-hostile
start_xvfb
mkdir "$work/bin"
printf '#!/bin/sh\necho "$1" >>"%s/opened.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
convert -size 48x48 xc:'#FF0000' "$work/red.png"

# serve MODE: the site in that mode, logging to $work/MODE.site.log; sets $site_pid.
serve() {
    "$site" "$port" "$work/$1.site.log" "$work/red.png" "$1" >"$work/$1.site.out" 2>&1 &
    site_pid=$!
    pids+=("$site_pid")
    wait_for 20 grep -q ready "$work/$1.site.out" || fail "the site did not start in mode $1"
    site_log="$work/$1.site.log"
}
end_site() {
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
}
# run_with VOTE: a fresh run directory with [run] vote as given ("" for no settings file), and the
# program started in it; sets $program and $run.
run_with() {
    run=$(new_run_dir "run$((++runs))")
    [ -n "$1" ] && printf '[run]\r\nvote=%s\r\n' "$1" >"$run/config.ini"
    start "$run" "$run.log"
    program=$started
    started_at=$SECONDS
}
took() { echo "$1 $((SECONDS - started_at)) s after the start"; }
runs=0
peak_mb() { awk '/^VmHWM:/ { print int($2 / 1024) }' "/proc/$1/status"; }
# check_peak: the program's peak resident memory so far is under 300 MB.
check_peak() {
    local peak
    peak=$(peak_mb "$program")
    echo "$1: peak resident memory ${peak} MB"
    [ "$peak" -lt 300 ] || fail "$1: peak resident memory ${peak} MB"
}
finish() {
    kill -TERM "$program"
    wait_exit "$program" 20
    ! grep -q '^AUTH ' "$site_log" || fail "$1: credentials were sent: $(grep '^AUTH ' "$site_log")"
    end_site
}

# ---- Everything trickles, one byte every 2 s ---------------------------------------------------
# While the description trickles the main window shows itself (busy) instead of a black screen;
# the description's deadline passes and the start goes on to the survey, within 30 s of the start.
# 退  出 then closes the survey at once while its reply trickles.
trickle() {
    serve trickle
    run_with ""
    wait_for 30 main_window_shown || fail "trickle: no window while the start waited on the site"
    [ -z "$(xdotool search --name '^Velkora - 投票系统' 2>/dev/null || true)" ] ||
        fail "trickle: the main window came only with the survey, not while the start waited"
    took "trickle: main window (waiting) shown"
    survey=$(window_named '^Velkora - 投票系统' 30) || fail "trickle: the start did not end within 30 s"
    took "trickle: survey at the end of the start"
    sleep 0.5
    xdotool mousemove --window "$survey" 30 148 click 1 # 单选框3
    sleep 0.3
    xdotool mousemove --window "$survey" 88 304 click 1 # 提  交
    wait_for 20 grep -q '^got GET /update/Qorvex/VOTE/VOTE.ASP' "$site_log" || fail "trickle: the survey sent nothing"
    xdotool mousemove --window "$survey" 296 304 click 1 # 退  出
    wait_for 10 window_gone "$survey" || fail "trickle: 退  出 did not close the survey while its reply trickled"
    [ -z "$(xdotool search --name '^提示$' 2>/dev/null || true)" ] || fail "trickle: the survey's reply was still shown"
    main_window_shown || fail "trickle: no main window after the survey"
    grep -q 'vote=' "$run/config.ini" 2>/dev/null && fail "trickle: a survey left with 退  出 was stored"
    check_peak trickle
    finish trickle
}

# ---- Requests taken and never answered -----------------------------------------------------
# One deadline for connecting, sending and receiving: the message comes within 30 s, not after
# the connect and the receive time-outs one after the other.
stall() {
    serve stall
    run_with 1
    box=$(window_named '^自动更新检测失败$' 30) || fail "stall: no 连接服务器超时！ within 30 s of the start"
    took "stall: 连接服务器超时！"
    check_peak stall
    answer '^自动更新检测失败$' Return
    wait_for 20 main_window_shown || fail "stall: no main window after the message"
    finish stall
}

# ---- A change text of 100 MB ------------------------------------------------------------------
huge_changes() {
    serve huge-changes
    run_with 1
    box=$(window_named '^更新提示$' 30) || fail "huge-changes: no question within 30 s of the start"
    took "huge-changes: question"
    # The question shows what fits the screen, with its buttons on it.
    wait_for 10 xdotool search --onlyvisible --name '^更新提示$' >/dev/null || fail "huge-changes: the question is not shown"
    eval "$(xdotool getwindowgeometry --shell "$box")"
    [ "$WIDTH" -le 1024 ] && [ "$HEIGHT" -le 768 ] || fail "huge-changes: a question of ${WIDTH}x${HEIGHT} does not fit the screen"
    check_peak huge-changes
    keep_screenshot "${shot%.png}-question.png"
    answer '^更新提示$' Escape
    wait_for 20 main_window_shown || fail "huge-changes: no main window after declining"
    finish huge-changes
}

# ---- Pictures that decode to 125 MB each -------------------------------------------------------
# The online steps end once the description is in (the change text's address names a user, so
# it is never asked for); the main window is on the screen within 5 s of that.
huge_pictures() {
    serve huge-pictures
    run_with 1
    wait_for 30 grep -q '^GET /update/qorvex/mbupdate.txt 200' "$site_log" || fail "huge-pictures: no description fetched"
    wait_for 5 main_window_shown || fail "huge-pictures: the main window was not shown within 5 s of the online steps"
    took "huge-pictures: main window"
    wait_for 30 test "$(grep -c '^GET /TAMRELAD/large[0-9].png 200' "$site_log")" -eq 6 ||
        fail "huge-pictures: the panel did not fetch its six pictures"
    # Memory only grows while pictures are decoded: a moment after the last one came, the peak is in.
    sleep 5
    check_peak huge-pictures
    main_window_shown || fail "huge-pictures: the main window went away"
    ! grep -q 'changes.txt' "$site_log" || fail "huge-pictures: the change text was asked for with a user name"
    ! grep -q 'named.png' "$site_log" || fail "huge-pictures: a picture was asked for with a user name"
    keep_screenshot "$shot"
    finish huge-pictures
}

for scenario in $scenarios; do
    "${scenario//-/_}"
done
echo "online_hostile: every start reached its window within the deadline, under 300 MB, without credentials"
