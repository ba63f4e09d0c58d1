#!/usr/bin/env bash
# Installs the program's desktop entry and icon for the user, pointing at the program in RUN_DIR.
# Desktops, and the portals through which the program gets its hot keys and types on Wayland, know
# a program by the name of its desktop entry (the application id the program also gives Qt).
set -euo pipefail
run_dir=$(cd "$1" && pwd)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
case $data_home in /*) ;; *) data_home=$HOME/.local/share ;; esac

for entry in "$run_dir"/desktop/*.desktop; do
  [ -e "$entry" ] || continue
  app_id=$(basename "$entry" .desktop)
  # Exec quoting of the desktop entry format: the path in double quotes with \ " ` $ escaped by a
  # backslash, and then every backslash doubled for the value's string escape.
  path=$run_dir/velkora
  quoted=""
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in '\') quoted+='\\\\' ;; '"' | '`' | '$') quoted+="\\\\$c" ;; *) quoted+=$c ;; esac
  done
  mkdir -p "$data_home/applications" "$data_home/icons/hicolor/64x64/apps"
  while IFS= read -r line; do
    if [ "$line" = "Exec=@EXEC@" ]; then printf 'Exec="%s"\n' "$quoted"; else printf '%s\n' "$line"; fi
  done <"$entry" >"$data_home/applications/$app_id.desktop.tmp"
  mv -f "$data_home/applications/$app_id.desktop.tmp" "$data_home/applications/$app_id.desktop"
  cp -f "$run_dir/desktop/$app_id.png" "$data_home/icons/hicolor/64x64/apps/$app_id.png"
  if command -v update-desktop-database >/dev/null; then
    update-desktop-database -q "$data_home/applications" || true
  fi
done
