#!/usr/bin/env bash
# Starts the stand-in publisher's site on 127.0.0.1 and Velkora built against it, in a fresh run
# folder, so that everything a first-time user meets online shows: the update question, the
# survey and the advertising panel. The site ends with the program.
set -euo pipefail
build=$1
port=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
run_dir="$build/run"

rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$build/app/velkora" "$source_dir/src/resources/help.mht" "$run_dir/"
: >"$build/site.log"
"$build/tests/support/site/velkora_site" "$port" "$build/site.log" "$source_dir/src/resources/velkora.png" \
    >"$build/site.out" 2>&1 &
site=$!
trap 'kill "$site" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    grep -q ready "$build/site.out" 2>/dev/null && break
    kill -0 "$site" 2>/dev/null || { cat "$build/site.out" >&2; exit 1; }
    sleep 0.1
done
echo "Stand-in site on http://127.0.0.1:$port (requests in $build/site.log); Velkora runs in $run_dir"
cd "$run_dir"
./velkora
