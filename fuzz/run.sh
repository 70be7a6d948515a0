#!/bin/sh
# fuzz/run.sh BUILD-DIR [SECONDS]: runs every fuzz target built in BUILD-DIR
# for SECONDS (default 60) on its seed corpus from fuzz/corpus. New inputs,
# logs and findings stay under BUILD-DIR/fuzz-run. A crash, a hang over 5 s,
# a leak or undefined behaviour in any target makes the exit status 1, and
# so do a missing or empty target list, a listed target that is not built
# and a target that ran no input.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
seconds="${2:-60}"
work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work"
list="$build/fuzz/targets.txt"
[ -s "$list" ] || { echo "no fuzz targets listed in $list: is $build a DW_FUZZ build?" >&2; exit 1; }
status=0
ran=0
for name in $(cat "$list"); do
  [ -x "$build/fuzz/fuzz-$name" ] || { echo "fuzz-$name: listed but not built"; status=1; continue; }
  dir="$work/$name"
  mkdir -p "$dir/corpus"
  if (cd "$dir" && "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=5 -detect_leaks=1 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$root/fuzz/corpus/$name" >"$dir/log" 2>&1); then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log")
    if [ "${runs:-0}" -gt 0 ]; then
      echo "fuzz-$name: $runs runs in ${seconds} s, no finding"
      ran=$((ran + 1))
    else
      echo "fuzz-$name: ended without running an input, see $dir/log"
      status=1
    fi
  else
    echo "fuzz-$name: FINDING, see $dir/log and the crash-/timeout-/leak- file beside it"
    tail -n 60 "$dir/log"
    status=1
  fi
done
[ "$ran" -gt 0 ] || { echo "no fuzz target ran" >&2; status=1; }
exit $status
