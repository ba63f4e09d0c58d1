#!/usr/bin/env bash
# The login password from the outside: set through the menu (F4) after one question, by typing
# into the masked prompts, which seals the cards' database; asked for at the next start (a wrong
# answer is refused, Cancel ends the program with code 0 before the database is created, the right
# one opens the main window), and removed again with spaces only, after which the database is
# keyless again and the program starts without a prompt. A record that cannot be read (a directory
# in its place) or holds garbage is said so and ends the program before anything is opened. A
# digest of the older form written with echo (so with a line break) lets its password in.
#
# usage: password.sh <velkora executable>
set -euo pipefail

binary=$1
shot=${VELKORA_E2E_SCREENSHOT:-/tmp/velkora-e2e-password.png}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-password
start_xvfb
record="$XDG_CONFIG_HOME/tamrel studio/vlkr/pw"
# sql DATABASE QUERY: the first column of every row, one a line (Python's own SQLite, read only).
sql() {
    python3 -c 'import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
for row in db.execute(sys.argv[2]): print(row[0])' "$1" "$2"
}

# ---- Set "pa ss", confirmed by "pass" (spaces are ignored when the two are compared) ----------
run=$(new_run_dir first)
start "$run" "$work/first.log"
first=$started
main=$(window_named '^Velkora Ver ') || fail "the main window did not appear"
wait_for 30 main_window_shown || fail "the main window was not shown"
xdotool windowfocus --sync "$main" 2>/dev/null || true
sleep 0.3
xdotool key F4
answer '^信息：$' Return
answer '^设置密码-新密码创建$' -t 'pa ss' Return
answer '^设置密码-新密码验证$' -t 'pass' Return
answer '^信息：$' Return
[ -s "$record" ] || fail "no password record at $record"
grep -q '^\$argon2id\$' "$record" || fail "the record holds no Argon2id hash: $(cat "$record")"
grep -q 'pa ss\|pass' "$record" && fail "the record holds the password itself"
# The database keeps the key of its cards, and the record that goes with it.
[ "$(sql "$run/tamcard1.mdb" 'select mb_record from mb_seal')" = "$(cat "$record")" ] ||
    fail "the database holds no key row of this password"
kill -TERM "$first"
wait_exit "$first" 20

# ---- A wrong password is refused; Cancel ends the program, nothing created --------------------
run=$(new_run_dir locked)
start "$run" "$work/locked.log"
locked=$started
answer '^Velkora登陆验证系统-[0-9]+$' -t 'pass' Return
answer '^信息：$' Return
prompt=$(window_named '^Velkora登陆验证系统-[0-9]+$') || fail "no second prompt after the wrong password"
[ -z "$(main_window)" ] || fail "the main window appeared before the password was given"
keep_screenshot "$shot"
answer '^Velkora登陆验证系统-[0-9]+$' Escape
wait_exit "$locked" 20
[ "$rc" = 0 ] || fail "cancelling the login ended with code $rc"
[ ! -e "$run/tamcard1.mdb" ] || fail "the database was created although the login was cancelled"

# ---- The right password opens the main window -------------------------------------------------
run=$(new_run_dir opened)
start "$run" "$work/opened.log"
opened=$started
answer '^Velkora登陆验证系统-[0-9]+$' -t 'pa ss' Return
wait_for 30 main_window_shown || fail "the right password did not open the main window"
[ -e "$run/tamcard1.mdb" ] || fail "no database after the login"
# Made after the login under a password: sealed as it was opened.
[ "$(sql "$run/tamcard1.mdb" 'select count(*) from mb_seal')" = 1 ] || fail "the new database was not sealed"

# ---- Spaces only remove the password: old password, then a space -------------------------------
xdotool windowfocus --sync "$(main_window)" 2>/dev/null || true
sleep 0.3
xdotool key F4
answer '^设置密码-旧密码验证$' -t 'pa ss' Return
answer '^设置密码-新密码创建$' -t '  ' Return
answer '^信息：$' Return
[ ! -e "$record" ] || fail "the record is still there after removing the password"
[ -z "$(sql "$run/tamcard1.mdb" "select name from sqlite_master where name='mb_seal'")" ] ||
    fail "the database still holds a key after removing the password"
kill -TERM "$opened"
wait_exit "$opened" 20

start "$run" "$work/free.log"
free=$started
wait_for 30 main_window_shown || fail "without a password the main window did not appear"
[ -z "$(xdotool search --name '^Velkora登陆验证系统' 2>/dev/null || true)" ] || fail "a prompt appeared without a password"
kill -TERM "$free"
wait_exit "$free" 20

# ---- A record that cannot be read lets no one in: a message, then the end, nothing created ------
mkdir -p "$record"
run=$(new_run_dir unreadable)
start "$run" "$work/unreadable.log"
unreadable=$started
answer '^信息：$' Return
wait_exit "$unreadable" 20
[ "$rc" = 0 ] || fail "an unreadable record ended the program with code $rc"
[ ! -e "$run/tamcard1.mdb" ] || fail "the database was created although the record could not be read"
rmdir "$record"

# ---- Garbage in the record: said so once, never "密码错误，请重输！" for ever ------------------------
printf '\x93\xff\x01garbage\n' >"$record"
run=$(new_run_dir damaged)
start "$run" "$work/damaged.log"
damaged=$started
answer '^信息：$' Return
wait_exit "$damaged" 20
[ "$rc" = 0 ] || fail "a damaged record ended the program with code $rc"
[ -z "$(xdotool search --name '^Velkora登陆验证系统' 2>/dev/null || true)" ] || fail "a prompt appeared for a damaged record"
[ ! -e "$run/tamcard1.mdb" ] || fail "the database was created although the record was damaged"

# ---- The older digest as echo writes it: the right password opens, and the record is upgraded ----
echo "$(printf %s pass | md5sum | cut -d' ' -f1)" >"$record"
run=$(new_run_dir echoed)
start "$run" "$work/echoed.log"
echoed=$started
answer '^Velkora登陆验证系统-[0-9]+$' -t 'pass' Return
wait_for 30 main_window_shown || fail "the digest written with echo did not let its password in"
grep -q '^\$argon2id\$' "$record" || fail "the older digest was not replaced by a hash: $(cat "$record")"
kill -TERM "$echoed"
wait_exit "$echoed" 20
echo "PASS"
