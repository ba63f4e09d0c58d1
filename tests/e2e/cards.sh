# A card on file and its query through the main window, for the end-to-end scripts that type its
# answers. Sourced after lib.sh; the script sets $make_card_db (the card database maker), $grid
# (the card's cells) and $speed_index (the typing pause) first.

# new_card_run_dir NAME: a run directory with the program, the card on file and the typing options
# off for single presses at 低速.
new_card_run_dir() {
    local dir
    dir=$(new_run_dir "$1")
    "$make_card_db" "$dir/tamcard1.mdb" 网银 e2e SN1 across "$grid" A,B,C ||
        fail "the card database could not be written"
    printf '[hotkey]\r\nonehot=0\r\nonehotspeed=%s\r\n[run]\r\nvote=1\r\n' "$speed_index" >"$dir/config.ini"
    echo "$dir"
}

# window_grab FILE: a screenshot of the main window.
window_grab() { import -window "$main" "$1"; }

# find_cells: the three coordinate boxes in the shown main window, found as the last three runs of
# white pixels down a column through them (the boxes are white only while the query group is
# enabled, that is once a card is loaded). Sets $cell_y (their middles, window coordinates) and
# $client_top (where the area below the menu bar starts).
cell_x=392 # the middle of the boxes: query group at 315, boxes at 47, 60 wide
find_cells() {
    local runs
    window_grab "$work/layout.png" || return 1
    mapfile -t runs < <(convert "$work/layout.png" -crop "1x10000+$((cell_x + 26))+0" +repage txt:- |
        awk -F'[,:]' 'NR > 1 {
            white = index($0, "#FFFFFF") > 0
            if (white && start < 0) start = $2
            if (!white && start >= 0) { if ($2 - start >= 12) print start, $2 - 1; start = -1 }
        } BEGIN { start = -1 }')
    [ "${#runs[@]}" -ge 3 ] || return 1
    local i top bottom
    cell_y=()
    for i in 3 2 1; do
        read -r top bottom <<<"${runs[${#runs[@]} - i]}"
        cell_y+=($(((top + bottom) / 2)))
    done
    # The boxes are 24 and 23 pixels apart (tops at 147, 171 and 194 in the query group).
    local d1=$((cell_y[1] - cell_y[0])) d2=$((cell_y[2] - cell_y[1]))
    [ $d1 -ge 22 ] && [ $d1 -le 26 ] && [ $d2 -ge 21 ] && [ $d2 -le 25 ] || return 1
    client_top=$((cell_y[0] - 56 - 147 - 10))
}

# answers_shown: the result label (at 115, 151 in the query group, 32 x 64) holds answers: the
# placeholder's three dashes darken a few pixels, three answers well over a hundred.
answers_shown() {
    local dark
    window_grab "$work/result.png" || return 1
    dark=$(convert "$work/result.png" -crop "32x64+$((315 + 115))+$((client_top + 56 + 151))" +repage \
        -colorspace Gray -threshold 50% -format '%[fx:round((1-mean)*w*h)]' info:)
    [ "$dark" -ge 40 ]
}

# query_card: selects the only card in the list and queries A1 B2 C3 the way a user types them:
# a click into each box and the coordinate in small letters; the program turns them into capitals
# and, 800 ms after the last one, queries by itself.
query_card() {
    main=$(main_window)
    [ -n "$main" ] || fail "no main window to query"
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    # Into the list's empty part below the one row, then Down to the first row.
    xdotool mousemove --window "$main" 150 280 click 1
    xdotool key Down
    wait_for 15 find_cells || fail "selecting the card did not enable the query boxes"
    answers_shown && fail "answers are shown before the query"
    local coordinates=(a1 b2 c3) i
    for i in 0 1 2; do
        xdotool mousemove --window "$main" "$cell_x" "${cell_y[i]}" click 1
        xdotool type --delay 20 "${coordinates[i]}"
    done
    wait_for 15 answers_shown || fail "the query did not show answers"
}
