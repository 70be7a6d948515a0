#!/bin/bash
# bench/compare.sh [BUILD-DIR]
#
# Runs our programs and the reference programs users compare us with side by
# side, each pinned to one core, taking turns, best of three (processor
# time), and prints the ratios:
#   perft (bulk counting) from the start position, depth 6, and from
#   Kiwipete, depth 5, against stockfish's "go perft";
#   the leaf-counting perft and bench-search against a second build
#   (BASELINE=DIR, for instance a build of an older commit), when given;
#   building a book from 10,000 games against "polyglot make-book".
# The reference programs are Debian packages used only as black boxes; the
# script installs nothing and names the package that is missing.
#
# Environment: BASELINE=DIR  a second build directory for the baseline rows
#              CORE=N        the core to pin to (default: the last one)
#              RUNS=N        runs per measurement (default 3, best taken)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" 2>/dev/null && pwd)" || { echo "no build directory: ${1:-$root/build}" >&2; exit 2; }
baseline="${BASELINE:-}"
runs="${RUNS:-3}"
core="${CORE:-$(( $(nproc) - 1 ))}"

Kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
BookGames=10000
BookPlies=40

# Debian installs the chess programs in /usr/games.
PATH="$PATH:/usr/games"
missing=""
need_package() { # COMMAND PACKAGE
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "missing Debian package: $2 (apt-get install $2); its rows are skipped"
  missing="$missing $2"
  return 1
}
need_package taskset util-linux || exit 2
have_stockfish=1; need_package stockfish stockfish || have_stockfish=0
have_polyglot=1; need_package polyglot polyglot || have_polyglot=0

for program in tools/duskwing-perft engine/duskwing; do
  [ -x "$build/$program" ] || { echo "not built: $build/$program" >&2; exit 2; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# best_time OUTPUT-FILE COMMAND... : the least processor time (user and
# system, of the command and its children) of RUNS runs on the chosen core,
# in seconds; processor time rather than wall time, so that other work on
# a loaded machine counts less. The last run's standard output is kept.
# Each run sees an environment of another size, which moves the stack: one
# placement can make the same program several per cent faster or slower,
# and a comparison should not hang on it. The two sides of a row take the
# same sizes, one per round.
padding() { head -c $(( ($1 * 37) % 600 )) /dev/zero | tr '\0' x; }

best_time() {
  local out="$1" best="" t i
  shift
  for i in $(seq "$runs"); do
    t=$( { TIMEFORMAT='%3U %3S'; time DW_PADDING="$(padding $(( ${round:-0} * 7 + i )))" taskset -c "$core" "$@" >"$out" 2>"$out.err" </dev/null; } 2>&1 ) ||
      { echo "failed: $*" >&2; cat "$out.err" >&2; echo 0; return; }
    t=$(echo "$t" | awk '{ print $1 + $2 }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  printf '%.3f' "$best"
}

# stockfish reads its commands from a file so that the perft is the whole run.
stockfish_perft() { # POSITION-COMMAND DEPTH
  printf '%s\ngo perft %s\nquit\n' "$1" "$2" >"$scratch/uci.txt"
  best_time "$scratch/sf.out" sh -c "stockfish <'$scratch/uci.txt'"
}

# Ours and theirs take turns, one run each RUNS times, so that a change in
# the machine's load falls on both; the best of each counts.
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
higher() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }'; }

ratio() { # OURS THEIRS : how many times our time is theirs
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "?" }'
}

row() { printf '%-44s %-24s %-30s %s\n' "$@"; }

echo "core $core, best of $runs; build $build${baseline:+, baseline $baseline}"
row "job" "ours" "reference" "ratio (our time / theirs)"

# Older builds have no bulk counting: they count every leaf.
bulk="--bulk"
"$build/tools/duskwing-perft" startpos 1 --bulk >/dev/null 2>&1 || bulk=""
counting="${bulk:+bulk}"
counting="${counting:-leaf counting}"

perft_row() { # LABEL FEN DEPTH STOCKFISH-POSITION
  local ours="" nodes theirs="" sfnodes
  for round in $(seq "$runs"); do
    ours=$(lower "$(runs=1 best_time "$scratch/perft.out" "$build/tools/duskwing-perft" "$2" "$3" $bulk)" "$ours")
    [ "$have_stockfish" = 1 ] && theirs=$(lower "$(runs=1 stockfish_perft "$4" "$3")" "$theirs")
  done
  nodes=$(sed -n 's/^nodes \([0-9]*\)$/\1/p' "$scratch/perft.out")
  if [ "$have_stockfish" = 1 ]; then
    sfnodes=$(sed -n 's/^Nodes searched: \([0-9]*\)$/\1/p' "$scratch/sf.out")
    row "$1 ($counting)" "$ours s ($nodes)" "stockfish $theirs s ($sfnodes)" \
      "$(ratio "$ours" "$theirs")$([ "$nodes" = "$sfnodes" ] || echo '  NODE COUNTS DIFFER')"
  else
    row "$1" "$ours s ($nodes)" "-" "-"
  fi
}
perft_row "perft 6, start position" startpos 6 "position startpos"
perft_row "perft 5, Kiwipete" "$Kiwipete" 5 "position fen $Kiwipete"

# The leaf-counting perft and the search against the baseline build.
if [ -n "$baseline" ]; then
  ours="" theirs=""
  for round in $(seq "$runs"); do
    ours=$(lower "$(runs=1 best_time "$scratch/leaf.out" "$build/tools/duskwing-perft" startpos 6)" "$ours")
    theirs=$(lower "$(runs=1 best_time "$scratch/leaf-base.out" "$baseline/tools/duskwing-perft" startpos 6)" "$theirs")
  done
  row "perft 6 leaf counting (make/unmake)" "$ours s" "baseline $theirs s" "$(ratio "$ours" "$theirs")"
else
  ours=$(best_time "$scratch/leaf.out" "$build/tools/duskwing-perft" startpos 6)
  row "perft 6 leaf counting (make/unmake)" "$ours s" "- (no BASELINE)" "-"
fi

# bench-search prints its nodes per second and signature; best of RUNS
# (one run each when called from the loop below).
search_nps() { # BUILD-DIR : "NPS SIGNATURE-6 SIGNATURE-8"
  local best=0 nps sig i
  [ -x "$1/bench/bench-search" ] || { echo "- - -"; return; }
  for i in $(seq "$runs"); do
    DW_PADDING="$(padding $(( ${round:-0} * 7 + i )))" taskset -c "$core" "$1/bench/bench-search" --benchmark_filter='BM_FixedDepthSearch/8' \
      --benchmark_counters_tabular=true >"$scratch/search.out" 2>"$scratch/search.err"
    nps=$(awk '/^BM_FixedDepthSearch\/8/ { v = $7; m = 1; if (v ~ /k\/s$/) m = 1e3; if (v ~ /M\/s$/) m = 1e6;
                sub(/[kM]?\/s$/, "", v); printf "%.0f", v * m }' "$scratch/search.out")
    [ -n "$nps" ] && [ "$nps" -gt "$best" ] && best=$nps
  done
  sig=$(sed -n 's/^plies 8: signature \([0-9]*\) nodes$/\1/p' "$scratch/search.err")
  echo "$best $sig"
}
nps="" bnps=""
for round in $(seq "$runs"); do
  read -r n sig <<<"$(runs=1 search_nps "$build")"
  nps=$(higher "$n" "$nps")
  if [ -n "$baseline" ]; then
    read -r n bsig <<<"$(runs=1 search_nps "$baseline")"
    bnps=$(higher "$n" "$bnps")
  fi
done
if [ -n "$baseline" ]; then
  speedup="?"
  [ "$bnps" != "-" ] && [ "$nps" != "-" ] && speedup=$(ratio "$bnps" "$nps")
  row "bench-search, 8 plies (nodes per second)" "$nps nps (sig $sig)" "baseline $bnps nps (sig $bsig)" \
    "$speedup$([ "$sig" = "$bsig" ] || echo '  SIGNATURES DIFFER')"
else
  row "bench-search, 8 plies (nodes per second)" "$nps nps (sig $sig)" "- (no BASELINE)" "-"
fi

# The book row: both programs read the same file, the peer games repeated.
games="$root/tests/engine/data/peer-games.pgn"
per_copy=$(grep -c '^\[Event ' "$games")
copies=$(( (BookGames + per_copy - 1) / per_copy ))
mkdir -p "$scratch/book"
for _ in $(seq "$copies"); do cat "$games"; echo; done >"$scratch/book/games.pgn"
# A fresh learn file for every run: makeBook adds to an existing one.
ours="" theirs=""
for round in $(seq "$runs"); do
  ours=$(lower "$(runs=1 best_time "$scratch/book.out" sh -c "cd '$scratch/book' && rm -f dw-*.bin && exec '$build/engine/duskwing' makeBook")" "$ours")
  [ "$have_polyglot" = 1 ] && theirs=$(lower "$(runs=1 best_time "$scratch/poly.out" sh -c "cd '$scratch/book' && rm -f book.bin && exec polyglot make-book -pgn games.pgn -bin book.bin -max-ply $BookPlies")" "$theirs")
done
label="makeBook, $(( copies * per_copy )) games, $BookPlies plies"
if [ "$have_polyglot" = 1 ]; then
  row "$label" "$ours s" "polyglot $theirs s" "$(ratio "$ours" "$theirs")"
else
  row "$label" "$ours s" "-" "-"
fi

[ -z "$missing" ] || exit 1
