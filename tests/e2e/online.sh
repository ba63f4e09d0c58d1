#!/usr/bin/env bash
# The online parts of the program built against a site of its own on 127.0.0.1: the update
# question with the change text (No goes on to the main window, Yes opens the address in the
# browser and ends with code 0), the survey sending TYPE=NO3 with the caption as text and, once
# confirmed, never coming back, and a link clicked in the advertising panel opened in the browser
# while the panel goes back to the advertising address. A stand-in browser on PATH records what
# is opened.
#
# usage: online.sh <velkora built for 127.0.0.1:PORT> <site server> <PORT>
set -euo pipefail

binary=$1
site=$2
port=$3
shot="$PWD/e2e-online.png"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

e2e_begin velkora-online
start_xvfb

# The stand-in browser: xdg-open is what Qt asks to open an address.
mkdir "$work/bin"
printf '#!/bin/sh\necho "$1" >>"%s/opened.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
: >"$work/opened.log"

# The site, with a red square as the advertising picture, easy to find on the screen.
convert -size 48x48 xc:'#FF0000' "$work/red.png"
"$site" "$port" "$work/site.log" "$work/red.png" >"$work/site.out" 2>&1 &
pids+=($!)
wait_for 20 grep -q ready "$work/site.out" || fail "the site did not start on port $port"

served() { grep -q -- "$1" "$work/site.log"; }
opened() { grep -qxF -- "$1" "$work/opened.log"; }
origin="http://127.0.0.1:$port"

# answer_update KEY: waits for the update question and answers it with KEY (y or Escape for No).
answer_update() {
    window_named '^更新提示$' >/dev/null || fail "no update question"
    answer '^更新提示$' "$1"
}

# ---- First start: the question, No, the survey, the main window with the panel ------------------
run=$(new_run_dir run)
start "$run" "$work/first.log"
first=$started
window_named '^更新提示$' >/dev/null || fail "no update question on the first start"
served 'GET /update/qorvex/mbupdate.txt 200' || fail "the description was not fetched"
served 'GET /update/qorvex/changes.txt 200' || fail "the change text was not fetched before the question"
keep_screenshot "${shot%.png}-question.png"
answer_update Escape

survey=$(window_named '^Velkora - 投票系统') || fail "no survey after declining the update"
sleep 0.5
keep_screenshot "${shot%.png}-survey.png"
# 单选框3 at 8,88 in the group at 8,48; 提交 at 48,240 in it (64 x 32).
xdotool mousemove --window "$survey" 30 148 click 1
sleep 0.3
xdotool mousemove --window "$survey" 88 304 click 1
thanks=$(window_named '^提示$') || fail "no reply to the survey"
wait_for 10 served 'vote TYPE=NO3 TEXT=通过非凡软件站' || fail "the survey did not send TYPE=NO3 with the caption"
answer '^提示$' Return
main=$(window_named '^Velkora Ver ') || fail "no main window after the survey"
grep -q 'vote=1' "$run/config.ini" || fail "the confirmed survey was not remembered"

# The panel shows the advertising page and its picture; a click on the picture (a link) opens the
# offer outside and sends the panel back to the advertising address.
wait_for 20 served 'GET /TAMRELAD/banner.png 200' || fail "the panel did not load its page and picture"
find_red() {
    import -window "$main" "$work/main.png" || return 1
    red=$(convert "$work/main.png" -fill black +opaque '#FF0000' -fill white -opaque '#FF0000' -trim \
        -format '%[fx:page.x + w / 2] %[fx:page.y + h / 2] %w' info: 2>/dev/null) || return 1
    read -r red_x red_y red_w <<<"$red"
    [ "${red_w:-0}" -ge 40 ]
}
wait_for 20 find_red || fail "the advertising picture is not on the screen"
cp "$work/main.png" "$shot"
before=$(grep -c 'GET /TAMRELAD/flash.htm' "$work/site.log" || true)
xdotool mousemove --window "$main" "$red_x" "$red_y" click 1
wait_for 10 opened "$origin/shop/offer.html" || fail "the clicked link was not opened in the browser"
wait_for 10 test "$(grep -c 'GET /TAMRELAD/flash.htm' "$work/site.log")" -gt "$before" ||
    fail "the panel did not go back to the advertising address"
kill -TERM "$first"
wait_exit "$first" 20

# ---- Second start: the survey was answered; No leads straight to the main window ---------------
start "$run" "$work/second.log"
second=$started
answer_update Escape
window_named '^Velkora Ver ' >/dev/null || fail "no main window on the second start"
[ -z "$(xdotool search --name '^Velkora - 投票系统' 2>/dev/null || true)" ] || fail "the survey came back after it was answered"
kill -TERM "$second"
wait_exit "$second" 20

# ---- Third start: Yes opens the download page and ends with code 0 -----------------------------
start "$run" "$work/third.log"
third=$started
answer_update y
wait_exit "$third" 20
[ "$rc" = 0 ] || fail "accepting the update ended with code $rc"
opened "$origin/download/velkora-2.6.html" || fail "the download page was not opened"
[ -z "$(xdotool search --name '^Velkora Ver ' 2>/dev/null || true)" ] || fail "a main window appeared after accepting"
echo "online: update question, survey and advertising panel as expected"
