#!/bin/sh
# fuzz/run.sh BUILD-DIR [SECONDS]: runs every fuzz target built in BUILD-DIR
# for SECONDS (default 60) on its seed corpus from fuzz/corpus. New inputs,
# logs and findings stay under BUILD-DIR/fuzz-run. A crash, a hang over 5 s,
# a leak or undefined behaviour in any target makes the exit status 1.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work"
status=0
for name in $(cat "$build/fuzz/targets.txt"); do
  dir="$work/$name"
  mkdir -p "$dir/corpus"
  if (cd "$dir" && "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=5 -detect_leaks=1 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$root/fuzz/corpus/$name" >"$dir/log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    echo "fuzz-$name: $runs runs in ${seconds} s, no finding"
  else
    echo "fuzz-$name: FINDING, see $dir/log and the crash-/timeout-/leak- file beside it"
    tail -n 60 "$dir/log"
    status=1
  fi
done
exit $status
