#!/bin/bash
# bench/compare.sh [BUILD-DIR]
#
# Runs our programs and the reference programs users compare us with side by
# side, each pinned to one core, taking turns, best of three (processor
# time), and prints the ratios:
#   perft (bulk counting) from the start position, depth 6, and from
#   Kiwipete, depth 5, against stockfish's "go perft" (stockfish's start-up,
#   timed alone the same way, taken off);
#   the leaf-counting perft and bench-search against a second build
#   (BASELINE=DIR, for instance a build of an older commit), when given;
#   building a book from 10,000 games against "polyglot make-book".
# Every run's output is checked: the perft counts against the published
# ones and between the programs, the search signatures against the one
# each build's source claims and between the builds, the learn files
# between runs and builds. A run that fails or gives a wrong result turns
# its row into FAILED and the reason, and the script exits 1; a baseline
# whose signature is not the one its source claims is refused (its rows
# fail unmeasured). The builds' commits are printed with the figures.
# The reference programs are Debian packages used only as black boxes; the
# script installs nothing and names the package that is missing.
#
# Environment: BASELINE=DIR  a second build directory for the baseline rows
#              CORE=N        the core to pin to (default: the last one)
#              RUNS=N        runs per measurement (default 3, best taken)
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" 2>/dev/null && pwd)" || { echo "no build directory: ${1:-$root/build}" >&2; exit 2; }
baseline=""
if [ -n "${BASELINE:-}" ]; then
  baseline="$(cd "$BASELINE" 2>/dev/null && pwd)" || { echo "no baseline directory: $BASELINE" >&2; exit 2; }
fi
runs="${RUNS:-3}"
core="${CORE:-$(( $(nproc) - 1 ))}"

Kiwipete="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"
StartPerft6=119060324   # published leaf counts
KiwipetePerft5=193690690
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
failed=0

# The source tree a build directory was configured from, and its commit.
source_of() { sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null; }
commit_of() { # BUILD-DIR
  local src commit
  src="$(source_of "$1")"
  commit="$(git -C "${src:-/nonexistent}" rev-parse --short=10 HEAD 2>/dev/null)" ||
    { echo "no commit known: no source tree with history"; return; }
  [ -z "$(git -C "$src" status --porcelain --untracked-files=no 2>/dev/null)" ] || commit="$commit with local changes"
  echo "commit $commit"
}
# The 8-ply search signature the build's README states ("... unchanged:
# N nodes at 6 plies and M at 8."), or nothing.
claimed_signature() { # BUILD-DIR [SOURCE-DIR when the build names none]
  local src
  src="$(source_of "$1")"
  src="${src:-${2:-}}"
  [ -n "$src" ] && [ -f "$src/README.md" ] || return 0
  tr '\n' ' ' <"$src/README.md" | sed -n 's/.*unchanged: *[0-9]* *nodes *at 6 plies and *\([0-9]*\) *at 8\..*/\1/p'
}

# best_time OUTPUT-FILE NAME COMMAND... : the least processor time (user and
# system, of the command and its children) of RUNS runs on the chosen core,
# in seconds; processor time rather than wall time, so that other work on
# a loaded machine counts less. The last run's standard output is kept.
# A run that fails prints no time: the reason goes to $scratch/why and the
# status is 1.
# Each run sees an environment of another size, which moves the stack: one
# placement can make the same program several per cent faster or slower,
# and a comparison should not hang on it. The two sides of a row take the
# same sizes, one per round.
padding() { head -c $(( ($1 * 37) % 600 )) /dev/zero | tr '\0' x; }

best_time() {
  local out="$1" name="$2" best="" t i status
  shift 2
  for i in $(seq "$runs"); do
    t=$( { TIMEFORMAT='%3U %3S'; time DW_PADDING="$(padding $(( ${round:-0} * 7 + i )))" taskset -c "$core" "$@" >"$out" 2>"$out.err" </dev/null; } 2>&1 )
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "$name exited with status $status$(tail -n 1 "$out.err" | sed 's/^./: &/')" >"$scratch/why"
      return 1
    fi
    t=$(echo "$t" | awk '{ print $1 + $2 }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  printf '%.3f' "$best"
}

# stockfish reads its commands from a file so that they are the whole run;
# without a depth the same run times stockfish's start-up (engine and
# network) alone, which is taken off the perft's time.
stockfish_script() { # FILE POSITION-COMMAND [DEPTH]
  printf '%s\nisready\n%s\nquit\n' "$2" "${3:+go perft $3}" >"$1"
}

# Ours and theirs take turns, one run each RUNS times, so that a change in
# the machine's load falls on both; the best of each counts.
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
higher() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

ratio() { # OURS THEIRS : how many times our time is theirs
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "?" }'
}

row() { printf '%-44s %-24s %-30s %s\n' "$@"; }
# result LABEL OURS THEIRS RATIO WHY : the row, or the row FAILED with WHY.
result() {
  if [ -n "$5" ]; then
    row "$1" "$2" "$3" "FAILED: $5"
    failed=1
  else
    row "$1" "$2" "$3" "$4"
  fi
}

# timed VAR OUTPUT-FILE NAME COMMAND... : one run (best_time with RUNS=1),
# the lower time kept in VAR; a failure sets why (the first one counts).
timed() {
  local var="$1" t
  shift
  [ -z "$why" ] || return 1
  if t=$(runs=1 best_time "$@"); then
    printf -v "$var" '%s' "$(lower "$t" "${!var}")"
  else
    why="$(cat "$scratch/why")"
    return 1
  fi
}
# count_is FILE SED-PATTERN EXPECTED WHO : the count a run printed must be the expected one.
count_is() {
  local got
  [ -z "$why" ] || return 1
  got=$(sed -n "$2" "$1" | tail -n 1)
  [ "$got" = "$3" ] && return 0
  why="$4 counted ${got:-nothing}, not $3"
  return 1
}
PerftNodes='s/^nodes \([0-9]*\)$/\1/p'
StockfishNodes='s/^Nodes searched: \([0-9]*\)$/\1/p'

echo "core $core, best of $runs; build $build ($(commit_of "$build"))"

# The baseline must be the build its source says it is: the 8-ply signature
# its README claims.
refused=""
if [ -n "$baseline" ]; then
  claim="$(claimed_signature "$baseline")"
  check="signature unchecked"
  if [ -n "$claim" ] && [ -x "$baseline/bench/bench-search" ]; then
    got=$(taskset -c "$core" "$baseline/bench/bench-search" --benchmark_filter='BM_FixedDepthSearch/8' 2>&1 >/dev/null |
          sed -n 's/^plies 8: signature \([0-9]*\) nodes$/\1/p' | sort -u | paste -sd ' ')
    if [ "$got" = "$claim" ]; then
      check="signature $claim as claimed"
    else
      refused="baseline refused: its search signature is ${got:-missing}, its source claims $claim"
      check="refused"
    fi
  fi
  echo "baseline $baseline ($(commit_of "$baseline"), $check)"
  [ -z "$refused" ] || echo "$refused"
fi
row "job" "ours" "reference" "ratio (our time / theirs)"

# Older builds have no bulk counting: they count every leaf.
bulk="--bulk"
"$build/tools/duskwing-perft" startpos 1 --bulk >/dev/null 2>&1 || bulk=""
counting="${bulk:+bulk}"
counting="${counting:-leaf counting}"

perft_row() { # LABEL FEN DEPTH STOCKFISH-POSITION EXPECTED-NODES
  local ours="" theirs="" start="" why="" round
  stockfish_script "$scratch/sf.uci" "$4" "$3"
  stockfish_script "$scratch/sf-start.uci" "$4"
  for round in $(seq "$runs"); do
    timed ours "$scratch/perft.out" duskwing-perft "$build/tools/duskwing-perft" "$2" "$3" $bulk &&
      count_is "$scratch/perft.out" "$PerftNodes" "$5" duskwing-perft || break
    [ "$have_stockfish" = 1 ] || continue
    timed theirs "$scratch/sf.out" stockfish sh -c "stockfish <'$scratch/sf.uci'" &&
      count_is "$scratch/sf.out" "$StockfishNodes" "$5" stockfish &&
      timed start "$scratch/sf-start.out" "stockfish (start-up)" sh -c "stockfish <'$scratch/sf-start.uci'" || break
  done
  if [ "$have_stockfish" = 1 ]; then
    [ -n "$why" ] || theirs=$(minus "$theirs" "$start")
    result "$1 ($counting)" "${ours:--} s ($5)" "stockfish ${theirs:--} s (start-up ${start:--} s off)" \
      "$(ratio "$ours" "$theirs")" "$why"
  else
    result "$1" "${ours:--} s ($5)" "-" "-" "$why"
  fi
}
perft_row "perft 6, start position" startpos 6 "position startpos" "$StartPerft6"
perft_row "perft 5, Kiwipete" "$Kiwipete" 5 "position fen $Kiwipete" "$KiwipetePerft5"

# The leaf-counting perft and the search against the baseline build.
leaf_row() {
  local ours="" theirs="" why="" round label="perft 6 leaf counting (make/unmake)"
  [ -z "$baseline" ] || why="$refused"
  for round in $(seq "$runs"); do
    timed ours "$scratch/leaf.out" duskwing-perft "$build/tools/duskwing-perft" startpos 6 &&
      count_is "$scratch/leaf.out" "$PerftNodes" "$StartPerft6" duskwing-perft || break
    [ -n "$baseline" ] || continue
    timed theirs "$scratch/leaf-base.out" "baseline duskwing-perft" "$baseline/tools/duskwing-perft" startpos 6 &&
      count_is "$scratch/leaf-base.out" "$PerftNodes" "$StartPerft6" "baseline duskwing-perft" || break
  done
  if [ -n "$baseline" ]; then
    result "$label" "${ours:--} s ($StartPerft6)" "baseline ${theirs:--} s" "$(ratio "$ours" "$theirs")" "$why"
  else
    result "$label" "${ours:--} s ($StartPerft6)" "- (no BASELINE)" "-" "$why"
  fi
}
leaf_row

# bench-search prints its nodes per second and signature; one run.
search_nps() { # BUILD-DIR WHO : "NPS SIGNATURE", or fails with the reason in $scratch/why
  local nps sig
  [ -x "$1/bench/bench-search" ] || { echo "$2 not built: bench/bench-search" >"$scratch/why"; return 1; }
  DW_PADDING="$(padding $(( ${round:-0} * 7 + 1 )))" taskset -c "$core" "$1/bench/bench-search" --benchmark_filter='BM_FixedDepthSearch/8' \
    --benchmark_counters_tabular=true >"$scratch/search.out" 2>"$scratch/search.err" ||
    { echo "$2 bench-search exited with status $?" >"$scratch/why"; return 1; }
  nps=$(awk '/^BM_FixedDepthSearch\/8/ { v = $7; m = 1; if (v ~ /k\/s$/) m = 1e3; if (v ~ /M\/s$/) m = 1e6;
              sub(/[kM]?\/s$/, "", v); printf "%.0f", v * m }' "$scratch/search.out")
  # one line per pass; every pass must count the same nodes
  sig=$(sed -n 's/^plies 8: signature \([0-9]*\) nodes$/\1/p' "$scratch/search.err" | sort -u | paste -sd ' ')
  [ -n "$nps" ] && [ -n "$sig" ] || { echo "$2 bench-search printed no nodes per second or no signature" >"$scratch/why"; return 1; }
  echo "$nps $sig"
}
search_row() {
  local nps="" bnps="" sig="" bsig="" n s out why="" round claim
  local label="bench-search, 8 plies (nodes per second)"
  [ -z "$baseline" ] || why="$refused"
  claim="$(claimed_signature "$build" "$root")"
  for round in $(seq "$runs"); do
    [ -z "$why" ] || break
    if out=$(search_nps "$build" ours); then
      read -r n sig <<<"$out"
      nps=$(higher "$n" "$nps")
    else
      why="$(cat "$scratch/why")"; break
    fi
    [ -z "$claim" ] || [ "$sig" = "$claim" ] || { why="signature $sig, the source claims $claim"; break; }
    [ -n "$baseline" ] || continue
    if out=$(search_nps "$baseline" baseline); then
      read -r n s <<<"$out"
      bnps=$(higher "$n" "$bnps")
      [ -n "$bsig" ] || bsig=$s
      [ "$s" = "$sig" ] || { why="signatures differ: $sig, baseline $s"; break; }
    else
      why="$(cat "$scratch/why")"; break
    fi
  done
  if [ -n "$baseline" ]; then
    result "$label" "${nps:--} nps (sig ${sig:--})" "baseline ${bnps:--} nps (sig ${bsig:--})" "$(ratio "$bnps" "$nps")" "$why"
  else
    result "$label" "${nps:--} nps (sig ${sig:--})" "- (no BASELINE)" "-" "$why"
  fi
}
search_row

# The book row: both programs read the same file, the peer games repeated.
games="$root/tests/engine/data/peer-games.pgn"
per_copy=$(grep -c '^\[Event ' "$games")
copies=$(( (BookGames + per_copy - 1) / per_copy ))
mkdir -p "$scratch/book"
for _ in $(seq "$copies"); do cat "$games"; echo; done >"$scratch/book/games.pgn"
# same_file FILE KEPT WHO : every run writes the same bytes; the first run's are kept.
same_file() {
  [ -z "$why" ] || return 1
  [ -s "$1" ] || { why="$3 wrote no $(basename "$1")"; return 1; }
  [ -f "$2" ] || cp "$1" "$2"
  cmp -s "$1" "$2" || { why="$3 wrote another $(basename "$1") than before"; return 1; }
}
book_row() {
  local ours="" theirs="" why="" round learn
  local label="makeBook, $(( copies * per_copy )) games, $BookPlies plies"
  # A fresh learn file for every run: makeBook adds to an existing one.
  for round in $(seq "$runs"); do
    timed ours "$scratch/book.out" "duskwing makeBook" sh -c "cd '$scratch/book' && rm -f dw-*.bin && exec '$build/engine/duskwing' makeBook" &&
      learn=$(ls "$scratch"/book/dw-*.bin 2>/dev/null | head -n 1) &&
      same_file "${learn:-$scratch/book/dw-C10_x64_QX.bin}" "$scratch/learn-ours" "duskwing makeBook" || break
    [ "$have_polyglot" = 1 ] || continue
    timed theirs "$scratch/poly.out" "polyglot make-book" sh -c "cd '$scratch/book' && rm -f book.bin && exec polyglot make-book -pgn games.pgn -bin book.bin -max-ply $BookPlies" &&
      same_file "$scratch/book/book.bin" "$scratch/book-poly" "polyglot make-book" || break
  done
  # The baseline must make the very same learn file (untimed, once).
  if [ -n "$baseline" ] && [ -z "$why" ]; then
    why="$refused"
    if [ -z "$why" ] && [ ! -x "$baseline/engine/duskwing" ]; then why="baseline not built: engine/duskwing"; fi
    if [ -z "$why" ]; then
      mkdir -p "$scratch/book-base"
      ln -sf "$scratch/book/games.pgn" "$scratch/book-base/games.pgn"
      if (cd "$scratch/book-base" && "$baseline/engine/duskwing" makeBook >/dev/null 2>&1 </dev/null); then
        learn=$(ls "$scratch"/book-base/dw-*.bin 2>/dev/null | head -n 1)
        [ -n "$learn" ] && cmp -s "$learn" "$scratch/learn-ours" || why="the baseline's learn file differs from ours"
      else
        why="baseline duskwing makeBook exited with status $?"
      fi
    fi
  fi
  if [ "$have_polyglot" = 1 ]; then
    result "$label" "${ours:--} s" "polyglot ${theirs:--} s" "$(ratio "$ours" "$theirs")" "$why"
  else
    result "$label" "${ours:--} s" "-" "-" "$why"
  fi
}
book_row

[ "$failed" = 0 ] && [ -z "$missing" ] || exit 1
