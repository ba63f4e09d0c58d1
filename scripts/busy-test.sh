#!/usr/bin/env bash
# Runs the whole test suite several times beside a CPU hog (stress-ng with four workers on however
# many cores there are), as on a machine busy with other work: no test may depend on how fast the
# machine is. Prints each round's time and failures; fails if any round failed.
#
# usage: busy-test.sh <test build dir> [rounds (default 3)] [hog workers (default 4)]
set -euo pipefail

build=$(cd "${1:?usage: busy-test.sh <test build dir> [rounds] [hog workers]}" && pwd)
rounds=${2:-3}
workers=${3:-4}

stress-ng --cpu "$workers" --timeout 0 --quiet &
hog=$!
trap 'kill "$hog" 2>/dev/null; wait "$hog" 2>/dev/null || true' EXIT

failed=0
for round in $(seq 1 "$rounds"); do
  log="$build/busy-test-$round.log"
  start=$(date +%s)
  if (cd "$build" && ctest --output-on-failure --timeout 600 -j2 >"$log" 2>&1); then
    result=passed
  else
    result=FAILED
    failed=$((failed + 1))
  fi
  echo "round $round: $result in $(($(date +%s) - start)) s, load $(cut -d' ' -f1-3 /proc/loadavg) ($log)"
  grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$log" || true
done
[ "$failed" -eq 0 ]
