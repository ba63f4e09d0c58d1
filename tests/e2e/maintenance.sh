#!/usr/bin/env bash
# The maintenance window from the outside, on a database of ten cards from which 10,000 more were
# deleted: F5 opens it, 备份数据 makes the backup, a card added afterwards is gone again after
# 还原数据, and 压缩数据库 makes the file much smaller with the ten cards intact and no temporary
# file left beside it. A database damaged from outside fails the compaction and the reopening,
# which ends the program with code 0.
#
# usage: maintenance.sh <velkora executable> <velkora_make_card_db>
set -euo pipefail

binary=$1
make_card_db=$2
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-maintenance.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# leftovers_in DIR: what is in the run directory beyond the program's own files (the lock beside the
# database stays there, as lock files do, and so does the record of the database last closed sound).
leftovers_in() {
    ls -A "$1" | grep -v -x -e velkora -e tamcard1.mdb -e tamcard1.mdb.bak -e config.ini -e skinh.she \
        -e '\.tamcard1\.mdb\.lock' -e '\.tamcard1\.mdb\.checked' || true
}
e2e_begin velkora-e2e-maintenance
start_xvfb

run=$(new_run_dir run)
db="$run/tamcard1.mdb"
cards=()
expected=""
for i in $(seq 1 10); do
    cards+=(网银 "keep$i" "SN$i" across $'11-12\n21-22' A,B)
    expected+="keep$i"$'\n'
done
"$make_card_db" "$db" "${cards[@]}" || fail "cannot write the cards"
"$make_card_db" --pad "$db" 10000 || fail "cannot pad the database"
padded=$(stat -c %s "$db")

listed() { "$make_card_db" --list "$db"; }

start "$run" "$work/velkora.log"
program=$started
wait_for 30 main_window_shown || fail "the main window did not appear"

# open_tool: F5 on the main window; sets $tool, $tx, $ty (the maintenance window and its place).
open_tool() {
    xdotool windowfocus --sync "$(main_window)" 2>/dev/null || true
    sleep 0.3
    xdotool key F5
    wait_for 30 shown_window_named '^数据库管理工具 -By:quenmar$' || fail "F5 opened no maintenance window"
    tool=$shown
    eval "$(xdotool getwindowgeometry --shell "$tool")"
    [ "$WIDTH" = 277 ] && [ "$HEIGHT" = 317 ] || fail "the maintenance window is ${WIDTH}x$HEIGHT"
    tx=$X
    ty=$Y
    sleep 0.3
}
# press X Y: clicks the maintenance window at X, Y of its own.
press() { xdotool mousemove $((tx + $1)) $((ty + $2)) click 1; }

open_tool
keep_screenshot "$shot"

# ---- 备份数据 ---------------------------------------------------------------------------------
press 74 222
answer '^提示$' Return
[ -f "$db.bak" ] || fail "no backup after 备份数据"
cmp -s "$db" "$db.bak" || fail "the backup differs from the database"
# The time is written once the message is answered, a moment after its window goes.
wait_for 30 grep -q '^baktime=.\+' "$run/config.ini" || fail "no backup time in config.ini"

# ---- A card added, then 还原数据 ----------------------------------------------------------------
"$make_card_db" "$db" 网银 changed SN across $'11-12\n21-22' A,B || fail "cannot add a card"
listed | grep -qx changed || fail "the added card is not stored"
press 203 222
answer '^提示$' Return  # the question: Yes
answer '^提示$' Return  # 数据库还原完毕！
[ "$(listed)"$'\n' = "$expected" ] || fail "after the restore the cards are: $(listed | tr '\n' ' ')"
kill -0 "$program" 2>/dev/null || fail "the program ended during the restore"

# ---- 压缩数据库 -------------------------------------------------------------------------------
press 138 186
answer '^提示$' Return  # the question: Yes
answer '^提示$' Return  # 数据库修复完毕！
compacted=$(stat -c %s "$db")
echo "database: $padded bytes padded, $compacted bytes compacted"
[ $((compacted * 10)) -lt "$padded" ] || fail "compaction left $compacted of $padded bytes"
[ "$(listed)"$'\n' = "$expected" ] || fail "after the compaction the cards are: $(listed | tr '\n' ' ')"
leftovers=$(leftovers_in "$run")
[ -z "$leftovers" ] || fail "files left in the run directory: $leftovers"
keep_screenshot "${shot%.png}-compacted.png"

# ---- 返回主界面 closes the window; the program goes on --------------------------------------------
press 138 294
wait_for 10 window_gone "$tool" || fail "返回主界面 did not close the window"
kill -0 "$program" 2>/dev/null || fail "the program ended"

# ---- A database damaged from outside: the compaction fails, the reopening too, the program ends -
open_tool
head -c 20000 /dev/zero | tr '\0' 'z' >"$db"
press 138 186
answer '^提示$' Return  # the question: Yes
answer '^提示$' Return  # the compaction failed
answer '^提示$' Return  # 数据库打开失败！
wait_exit "$program" 20
[ "$rc" = 0 ] || fail "the program ended with code $rc after the failed reopening"
leftovers=$(leftovers_in "$run")
[ -z "$leftovers" ] || fail "files left in the run directory: $leftovers"
echo "PASS"
