#!/usr/bin/env bash
# The desktop entry and icon that `make run` installs for the user: named by a reverse-DNS
# application id, with the icon under the same name, and an Exec line that a desktop
# launches as the program in the run folder, even when the folder's path holds a space, quotes,
# a dollar sign or a backslash. The launch goes through GLib, as GNOME's does.
#
# usage: desktop_entry.sh <build directory>
set -euo pipefail

build=$1
scripts="$(dirname "${BASH_SOURCE[0]}")/../../scripts"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_begin velkora-e2e-desktop-entry

run_dir="$work/my \"cards\" \$HOME \`x\` back\\slash"
data="$work/data"
# CMake's install cannot write to such a path itself: installed beside it, then moved there.
cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$run_dir"
XDG_DATA_HOME="$data" bash "$scripts/install-desktop-entry.sh" "$run_dir"

entries=("$data"/applications/*.desktop)
[ "${#entries[@]}" = 1 ] && [ -f "${entries[0]}" ] || fail "expected one desktop entry, found: ${entries[*]}"
entry=${entries[0]}
app_id=$(basename "$entry" .desktop)
[[ $app_id =~ ^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_-]*)+$ ]] || fail "'$app_id' is no reverse-DNS application id"
grep -qx "Icon=$app_id" "$entry" || fail "the entry's icon is not named $app_id"
file "$data/icons/hicolor/64x64/apps/$app_id.png" | grep -q 'PNG image data, 64 x 64' || fail "no 64x64 icon named $app_id"

# The program's place in Exec, launched by GLib: a stand-in program records where it was started.
printf '#!/bin/sh\nprintf "%%s" "$0" > "%s/launched"\n' "$work" >"$run_dir/velkora"
/usr/bin/python3 -c '
import sys
from gi.repository import Gio
info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
sys.exit(0 if info is not None and info.launch([], None) else 1)' "$entry" || fail "GLib could not launch the entry"
wait_for 10 test -s "$work/launched" || fail "the launched command did not start the program"
[ "$(cat "$work/launched")" = "$run_dir/velkora" ] || fail "GLib started '$(cat "$work/launched")', not '$run_dir/velkora'"

echo "PASS ($app_id)"
