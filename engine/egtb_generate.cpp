/*
 * Computes endgame tables from the rules of chess, checks them against their own successors and
 * moves them to and from disk. tbGenerate fills a working array per side to move with initialise,
 * then runs a loop over plies in which examineSpecial, the sweep and propagate hand results
 * backwards, and finally turns the working codes into plain plies. Captures and promotions are
 * answered by lookup from the smaller tables in a TbValueStore, so the tables named by
 * tbDependencies have to be in the store first. tbVerify derives each value again by a separate
 * forward path. tbWriteTable and tbLoadTable translate between plies and the one- or two-byte file
 * values.
 */
#include "egtb_generate.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "egtb.h"
#include "egtb_file.h"
#include "egtb_rules.h"
#include "file_replace.h"

// Retrograde analysis with move counters. An initial pass generates every
// position's moves forward: moves that capture or promote leave the table and
// take their value from a smaller table at once; the others are counted.
// Then, ply by ply, every position resolved at ply t passes its result back
// through un-moves: a loss makes its predecessors wins at t + 1, a win takes
// one off their counters, and a counter that reaches zero makes a loss.
// A win found through a leaving move, or a loss that a leaving move
// lengthens, waits as "tentative" until its ply comes up. Positions with a
// double step that allows an en-passant reply cannot be counted this way
// (the reply leaves the table but depends on a position inside it); they
// are few and are re-examined forward at every ply instead.

namespace {

// Working codes while generating.
constexpr std::uint16_t Final = 0x8000;
// The ply sits in the low bits, and its parity tells the result: even means the side to move is
// mated, odd means it mates. An entry with no flag at all is undecided, and its low bits hold the
// longest loss found among leaving moves.
constexpr std::uint16_t Tentative = 0x4000;
// This code carries neither Final nor Tentative, so the ply sweep passes over such entries until
// examineSpecial gives them a result.
constexpr std::uint16_t Special = 0x2000;
// Thirteen bits, so plies up to 8191 fit; tbGenerate gives up before t + 1 could spill into the
// flag bits.
constexpr std::uint16_t PlyMask = 0x1FFF;
constexpr std::uint16_t Broken = TbPlyBroken;
constexpr std::uint16_t Stalemate = TbPlyDraw;

// Entries a thread claims at a time, 16384.
constexpr std::uint64_t ChunkSize = 1 << 14;
constexpr std::uint64_t ProgressEntries = 1 << 20;  // tables this large report progress
constexpr int ProgressEveryPlies = 8;
// Win in m moves is stored as 127 - m, so 126 moves give 1, the last value above the draw's 0.
// Loss in m moves is m - 125, so 124 moves give -1.
constexpr int LongestByteWin = 126;  // moves a byte can tell
constexpr int LongestByteLoss = 124;

// ---- Material --------------------------------------------------------------------

constexpr int MaterialCodes = 1 << 20;  // ten counts of two bits

// Packs the counts two bits each, white pawns lowest: kqk has counters[4] = 1 and gives 1 << 8 =
// 256, the same with colours exchanged 1 << 18. A count above 3 does not fit and answers -1, which
// callers must test before indexing.
int materialCode(const int* counters) {
  int code = 0;
  for (int i = 0; i < 10; ++i) {
    if (counters[i] > 3) return -1;
    code |= counters[i] << (2 * i);
  }
  return code;
}

// Signed table number of every material code, independent of registration.
const std::vector<std::int16_t>& materialTables() {
  // Built on first use. Initialisation of a function's static is guarded by the language, so
  // worker threads may arrive here together.
  static const std::vector<std::int16_t> tables = [] {
    std::vector<std::int16_t> t(MaterialCodes, 0);
    for (int n = 1; n <= TbTableCount; ++n) {
      int c[10];
      VSetCounters(c, tbTableNames[n]);
      int x[10];
      // Moves black's five counts to the front and white's behind them, which is the same material
      // with colours exchanged.
      for (int i = 0; i < 10; ++i) x[i] = c[(i + 5) % 10];
      // The exchanged material goes in first: for a table like kqkq both codes are equal, and the
      // positive number written next has to win.
      t[static_cast<std::size_t>(materialCode(x))] = static_cast<std::int16_t>(-n);
      t[static_cast<std::size_t>(materialCode(c))] = static_cast<std::int16_t>(n);
    }
    return t;
  }();
  return tables;
}

bool bareKings(const int* counters) {
  for (int i = 0; i < 10; ++i)
    if (counters[i] != 0) return false;
  return true;
}

// Value of a position from the view of its side to move, through the index
// functions the probe uses. Broken when no table in the store holds it.
std::uint16_t lookup(const TbValueStore& store, const TbPosition& pos) {
  int counters[10];
  tbMaterial(pos, counters);
  // No table exists for two bare kings, for instance after the last pawn is captured, so the draw
  // is answered here.
  if (bareKings(counters)) return TbPlyDraw;
  const int code = materialCode(counters);
  const int signedTable = code < 0 ? 0 : materialTables()[static_cast<std::size_t>(code)];
  if (signedTable == 0) return Broken;
  const int table = std::abs(signedTable);
  const TbTableValues* values = store.tables[table];
  if (values == nullptr) return Broken;
  int lists[2][TbListSize];
  // With a negative table number black holds the pieces the table names first. Then black's list
  // comes first and the side is flipped: a black queen against a bare white king, white to move,
  // is kqk with side 1.
  const int firstColor = signedTable > 0 ? 0 : 1;
  tbPieceLists(pos, firstColor, lists[0], lists[1]);
  const int side = signedTable > 0 ? pos.sideToMove : 1 - pos.sideToMove;
  // En-passant rights are not part of the index. Callers that make a double step must weigh the
  // en-passant replies themselves, as successorValue and expectedValue do.
  const std::uint32_t index = PfnIndCalcFun(table, side)(lists[0], lists[1], TbNoEpSquare, firstColor);
  // A symmetric table keeps a single array that serves both sides to move.
  const std::vector<std::uint16_t>& data = values->plies[(tbTableFlags(table) & TbFlagSymmetric) ? 0 : side];
  // The bound also covers a side whose array is empty.
  return index < data.size() ? data[index] : Broken;
}

// Odd plies mean the side to move gives mate: 1 is mate on the move, 0 is being mated already. The
// parity test applies only below TbPlyLongLoss, so that the special codes are not read as
// distances.
bool isWin(std::uint16_t v) { return v == TbPlyLongWin || (v < TbPlyLongLoss && (v & 1) == 1); }
bool isLoss(std::uint16_t v) { return v == TbPlyLongLoss || (v < TbPlyLongLoss && (v & 1) == 0); }

// Threads pay off only on large tables: every ply starts them anew.
constexpr std::uint64_t EntriesPerThread = 1 << 16;
// One thread for each full 65536 entries, within the request: 200000 entries use at most 3. The
// answer is at least 1, even for a small table or a request of zero.
int usefulThreads(std::uint64_t entries, int requested) {
  const std::uint64_t useful = std::max<std::uint64_t>(1, entries / EntriesPerThread);
  return static_cast<int>(
      std::min<std::uint64_t>(useful, static_cast<std::uint64_t>(std::max(1, requested))));
}

// Threads claim chunks from a shared counter until it passes size, so uneven chunks balance out.
// The calling thread works too, and with one thread none is started. Work runs at the same time on
// disjoint ranges and must guard whatever else it shares. The joins finish before the return, so
// work may refer to the caller's locals.
template <typename Work>
void parallelFor(std::uint64_t size, int threads, Work work) {
  std::atomic<std::uint64_t> next{0};
  auto run = [&] {
    for (;;) {
      const std::uint64_t begin = next.fetch_add(ChunkSize);
      if (begin >= size) return;
      work(begin, std::min(size, begin + ChunkSize));
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(run);
  run();
  for (std::thread& t : pool) t.join();
}

// Best result for the opponent after a double step that allows an
// en-passant reply: the position itself or one of the captures.
struct SuccessorValue {
  bool known;
  std::uint16_t plies;  // from the view of the side to move after the move
};

// Order of results for the side to move: sooner win > later win > draw >
// later loss > sooner loss.
int rank(std::uint16_t v) {
  if (v == TbPlyDraw) return 0;
  if (v == TbPlyLongWin) return 1;
  if (v == TbPlyLongLoss) return -1;
  // A win in 1 ply ranks 16383 and one in 5 ranks 16379; being mated in 0 ranks -16384 and in 4
  // ranks -16380. The long codes at 1 and -1 thus lie between the draw and every exact distance.
  return (v & 1) ? 0x4000 - v : -0x4000 + v;
}

}  // namespace

// Answers 0 for an unknown name, and also for the placeholder "kk", since the search starts at 1.
int tbTableByName(const std::string& name) {
  for (int n = 1; n <= TbTableCount; ++n)
    if (name == tbTableNames[n]) return n;
  return 0;
}

// Lists the tables one capture, one promotion or one capturing promotion away, sorted and without
// repeats. For kpk these are 2, 3, 4 and 5 (knk, kbk, krk, kqk); capturing the pawn leaves bare
// kings, which need no table.
std::vector<int> tbDependencies(int table) {
  int c[10];
  VSetCounters(c, tbTableNames[table]);
  std::vector<int> result;
  auto need = [&](const int* counters) {
    if (bareKings(counters)) return;
    const int code = materialCode(counters);
    // Material that no table covers enters the list as 0, so a caller can tell that the table
    // cannot be generated.
    const int n = code < 0 ? 0 : std::abs(materialTables()[static_cast<std::size_t>(code)]);
    if (std::find(result.begin(), result.end(), n) == result.end()) result.push_back(n);
  };
  for (int side = 0; side < 2; ++side) {
    const int own = side * 5, other = (1 - side) * 5;
    // Victim -1 stands for no capture, so that plain promotions pass through the same code as
    // capturing ones.
    for (int victim = -1; victim < 5; ++victim) {
      if (victim >= 0 && c[other + victim] == 0) continue;
      int after[10];
      std::copy(c, c + 10, after);
      if (victim >= 0) {
        --after[other + victim];
        need(after);
      }
      if (c[own] == 0 || (victim == 0)) continue;  // pawns cannot take pawns on promoting
      for (int promoted = 1; promoted < 5; ++promoted) {
        int promoting[10];
        std::copy(after, after + 10, promoting);
        --promoting[own];
        ++promoting[own + promoted];
        need(promoting);
      }
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

// Comes to six bytes per index. The smaller tables in the store, the lists of special positions
// and the finished output are not counted.
std::uint64_t tbGenerationMemory(int table) {
  // A value and a counter per position and side.
  return tbLayoutOfName(tbTableNames[table]).entries * 2 * (sizeof(std::uint16_t) + 1);
}

// ---- Generation ---------------------------------------------------------------------

namespace {

// Gives the long codes the shortest distance they can stand for, 253 plies for a win and 250 for a
// loss. Results built on them are lower bounds, which is why tbGenerate clears `exact` when a
// table in the store is inexact.
std::uint16_t pliesOf(std::uint16_t v) {
  if (v == TbPlyLongWin) return 2 * (LongestByteWin + 1) - 1;
  if (v == TbPlyLongLoss) return 2 * (LongestByteLoss + 1);
  return v;
}

// False for an index that holds no legal position. The entries that examineSpecial and propagate
// decode have passed this test in initialise, so they do not look at the answer.
bool decodePosition(const TbLayout& layout, std::uint64_t index, int side, TbPosition& pos) {
  int first[TbListSize], second[TbListSize];
  if (!tbPositionOf(layout, index, first, second)) return false;
  if (!tbSetUp(pos, first, second, side)) return false;
  return tbLegal(pos);
}

// Index within the table being generated, where white always holds the first list, so no colour
// exchange is needed as in lookup. Different moves may lead to one index, which is why callers
// remove repeats.
std::uint32_t ownIndex(const TbLayout& layout, const TbPosition& pos) {
  int first[TbListSize], second[TbListSize];
  tbPieceLists(pos, 0, first, second);
  return tbIndexOf(layout, first, second, 0);
}

// The state the worker threads share for one table. The arrays are indexed by side to move, then
// by position index; they are sized before any worker starts and never resized while workers run.
struct Generation {
  Generation(int t, const TbValueStore& s) : table(t), layout(tbLayoutOfName(tbTableNames[t])), store(s) {}
  int table;
  TbLayout layout;
  const TbValueStore& store;
  std::vector<std::uint16_t> value[2];
  // Distinct successors inside the table that are not yet known to lose for the mover, plus one if
  // a leaving move draws. Zero means that every move loses.
  std::vector<std::uint8_t> counter[2];
  // Indices of the positions coded Special, which are looked at again at each ply.
  std::vector<std::uint32_t> special[2];
  // Highest ply noted for a result that waits or may be lengthened; the ply loop must not end
  // before it.
  std::atomic<int> horizon{0};
  std::atomic<std::uint64_t> resolvedNow{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  std::string error;

  // The first failure sets the message and later ones are dropped. Workers poll `failed` without
  // the lock, and the message is read after they have joined.
  void fail(const std::string& message) {
    std::lock_guard<std::mutex> guard(lock);
    if (!failed.exchange(true)) error = message;
  }
  void raiseHorizon(int ply) {
    int seen = horizon.load();
    // A failed exchange reloads `seen`, so the loop ends either with this ply stored or when
    // another thread has stored one at least as high.
    while (ply > seen && !horizon.compare_exchange_weak(seen, ply)) {
    }
  }
};

// Value of the position after a move, from the view of the side to move
// there, as far as it is known at ply t. Leaving moves look into smaller
// tables; moves inside the table read the working values.
SuccessorValue successorValue(Generation& g, const TbPosition& next, const TbMove& move, int t) {
  // A leaving move's value is complete from the start, whatever t is, so callers must compare its
  // distance with t themselves.
  if (move.capture || move.promotion >= 0) return {true, lookup(g.store, next)};
  const std::uint16_t v = std::atomic_ref<std::uint16_t>(g.value[next.sideToMove][ownIndex(g.layout, next)])
                              .load(std::memory_order_relaxed);
  SuccessorValue inside{false, 0};
  // Stalemate is the one draw known early; other draws stay unknown here for the whole run. Wins
  // and losses count only when settled before ply t, because entries for t itself may be written
  // in this same round.
  if (v == Stalemate) inside = {true, TbPlyDraw};
  else if ((v & Final) && v != Broken && static_cast<int>(v & PlyMask) < t)
    inside = {true, static_cast<std::uint16_t>(v & PlyMask)};
  if (!move.doubleStep || !tbEnPassantPossible(next, move.to)) return inside;
  // The reply may take en passant: the better of that and the position.
  TbMove replies[TbMaxMoves];
  const int n = tbLegalMoves(next, replies);
  bool anyCapture = false;
  std::uint16_t best = 0;
  for (int i = 0; i < n; ++i) {
    // The en-passant square is empty, so a capture that lands on it can only be the en-passant
    // one.
    if (replies[i].to != next.epSquare || !replies[i].capture) continue;
    const TbPosition after = tbMakeMove(next, replies[i]);
    const std::uint16_t reply = lookup(g.store, after);
    // One ply further, from the capturing side's view.
    const std::uint16_t forCapturer =
        reply == TbPlyDraw ? TbPlyDraw : static_cast<std::uint16_t>(pliesOf(reply) + 1);
    if (!anyCapture || rank(forCapturer) > rank(best)) best = forCapturer;
    anyCapture = true;
  }
  if (!anyCapture) return inside;
  // The opponent picks whichever is better for it, the capture or playing on.
  if (inside.known) return {true, rank(best) > rank(inside.plies) ? best : inside.plies};
  // An unresolved position ends in a win at ply t or later, a draw, or a
  // loss at ply t or later; only a sooner win by the capture beats all.
  if (best != TbPlyDraw && isWin(best) && pliesOf(best) < t) return {true, best};
  return {false, 0};
}

// Gives one entry its starting code. Workers run this in parallel: a call writes its own value and
// counter and the caller's list, and reaches shared state only through fail and raiseHorizon.
// Leaving moves are looked up here once, and their effect is kept in the ply bits and the counter.
void initialise(Generation& g, int side, std::uint64_t index, std::vector<std::uint32_t>& specials) {
  TbPosition pos;
  std::uint16_t& value = g.value[side][index];
  if (!decodePosition(g.layout, index, side, pos)) {
    value = Broken;
    return;
  }
  TbMove moves[TbMaxMoves];
  static thread_local TbPosition after[TbMaxMoves];
  const int n = tbLegalMoves(pos, moves, after);
  if (n == 0) {
    // Final with ply bits zero is checkmate, which the sweep at t = 0 picks up as the start of the
    // whole chain.
    value = tbInCheck(pos, side) ? Final : Stalemate;
    return;
  }
  std::uint32_t successors[TbMaxMoves];
  int inside = 0;
  int winPly = 0, lossMax = 0;
  bool nonLosing = false, hasSpecial = false;
  for (int i = 0; i < n; ++i) {
    const TbPosition& next = after[i];
    if (moves[i].capture || moves[i].promotion >= 0) {
      const std::uint16_t v = lookup(g.store, next);
      if (v == Broken) {
        g.fail(std::string("no value for a position after a capture or promotion in ") +
               tbTableNames[g.table]);
        return;
      }
      // Of several winning moves the quickest counts, of losing ones the longest: successors lost
      // in 4 and 6 give winPly 5, one won in 9 gives lossMax 10. Zero can mean "none", since a
      // move adds at least one ply.
      if (v == TbPlyDraw) nonLosing = true;
      else if (isLoss(v)) winPly = winPly == 0 ? pliesOf(v) + 1 : std::min(winPly, pliesOf(v) + 1);
      else lossMax = std::max(lossMax, pliesOf(v) + 1);
      continue;
    }
    if (moves[i].doubleStep && tbEnPassantPossible(next, moves[i].to)) {
      hasSpecial = true;
      continue;
    }
    const std::uint32_t j = ownIndex(g.layout, next);
    // Each successor index is counted once, because propagate takes off one per distinct index.
    // Counting a repeat would leave the counter above zero for good and turn a loss into a draw.
    if (std::find(successors, successors + inside, j) == successors + inside) successors[inside++] = j;
  }
  // Drops what the other moves gave, since examineSpecial goes through all moves again. The loop
  // still had to finish, so that a failed lookup of a leaving move is noticed.
  if (hasSpecial) {
    value = Special;
    specials.push_back(static_cast<std::uint32_t>(index));
    return;
  }
  // A drawing move adds one that is never taken off, so the counter cannot reach zero and the
  // position cannot become a loss.
  g.counter[side][index] = static_cast<std::uint8_t>(inside + (nonLosing ? 1 : 0));
  // A win waits for its ply because a quicker one inside the table may still turn up. With a
  // counter of zero each move leaves and loses, so the loss is certain: losses in 6 and 10 plies
  // give Tentative | 10. Otherwise lossMax stays as the least length of a later loss.
  if (winPly > 0) value = static_cast<std::uint16_t>(Tentative | winPly);
  else if (g.counter[side][index] == 0) value = static_cast<std::uint16_t>(Tentative | lossMax);
  else value = static_cast<std::uint16_t>(lossMax);
  g.raiseHorizon(std::max(winPly, lossMax));
}

// A position with an en-passant double step, examined forward at ply t.
void examineSpecial(Generation& g, int side, std::uint32_t index, int t) {
  std::uint16_t& value = g.value[side][index];
  if (value != Special) return;
  TbPosition pos;
  decodePosition(g.layout, index, side, pos);
  TbMove moves[TbMaxMoves];
  const int n = tbLegalMoves(pos, moves);
  bool allLost = true;
  int longest = 0;
  for (int i = 0; i < n; ++i) {
    const SuccessorValue s = successorValue(g, tbMakeMove(pos, moves[i]), moves[i], t);
    // This move rules out a loss, but a later one may still win, so the loop goes on.
    if (!s.known || s.plies == TbPlyDraw) {
      allLost = false;
      continue;
    }
    if (isLoss(s.plies)) {
      allLost = false;
      // The winning move must fit ply t exactly. A capture that leaves the opponent lost in 8 is
      // visible from the first round, yet makes a win only at t = 9; taking it sooner could hide a
      // shorter win.
      if (pliesOf(s.plies) + 1 == t) {
        value = static_cast<std::uint16_t>(Final | t);
        return;
      }
      continue;
    }
    longest = std::max(longest, pliesOf(s.plies) + 1);
  }
  // A loss lasts as long as its best defence. If the opponent wins in 3 and in 7 plies, the entry
  // is written at t = 8 and not before.
  if (allLost && longest == t) value = static_cast<std::uint16_t>(Final | t);
}

// Passes the result of a position resolved at ply t to its predecessors.
void propagate(Generation& g, int side, std::uint64_t index, int t) {
  TbPosition pos;
  decodePosition(g.layout, index, side, pos);
  static thread_local TbPosition predecessors[TbMaxMoves];
  const int n = tbUnmoves(pos, predecessors);
  std::uint32_t seen[TbMaxMoves];
  int distinct = 0;
  const int other = 1 - side;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t j = ownIndex(g.layout, predecessors[i]);
    // Must mirror the removal of repeats in initialise, so that a successor index takes off
    // exactly what it added.
    if (std::find(seen, seen + distinct, j) != seen + distinct) continue;
    seen[distinct++] = j;
    std::atomic_ref<std::uint16_t> entry(g.value[other][j]);
    const std::uint16_t v = entry.load(std::memory_order_relaxed);
    // Special entries have no counter to take from. Final ones are settled, by a result at least
    // as quick.
    if ((v & Final) || (v & Special)) continue;
    // Even t means the side to move here is lost, so the predecessor wins at t + 1. At t = 4 a
    // tentative win in 9 is replaced by 5, while one in 5 stays. Threads that meet at one entry in
    // this round store the same value.
    if (t % 2 == 0) {
      if ((v & Tentative) && static_cast<int>(v & PlyMask) <= t + 1) continue;
      entry.store(static_cast<std::uint16_t>(Final | (t + 1)), std::memory_order_relaxed);
      continue;
    }
    // A tentative entry already has a winning move, so another move that loses does not matter.
    if (v & Tentative) continue;
    // fetch_sub answers the old count, so exactly one thread sees the 1 and writes the result
    // below.
    const std::uint8_t before = std::atomic_ref<std::uint8_t>(g.counter[other][j]).fetch_sub(1);
    // A count already at zero means that the un-moves and the forward moves disagree, and no value
    // of the table could be relied on.
    if (before == 0) {
      g.fail(std::string("move count underflow in ") + tbTableNames[g.table]);
      return;
    }
    if (before != 1) continue;
    // A losing capture or promotion may hold out longer than the last move inside. At t = 5 with
    // 10 noted the loss waits as Tentative | 10; at t = 11 it is final at 12.
    const int ply = std::max(t + 1, static_cast<int>(v & PlyMask));
    if (ply == t + 1) {
      entry.store(static_cast<std::uint16_t>(Final | ply), std::memory_order_relaxed);
    } else {
      entry.store(static_cast<std::uint16_t>(Tentative | ply), std::memory_order_relaxed);
      g.raiseHorizon(ply);
    }
  }
}

}  // namespace

// Fills `out` only on success; on failure it answers false with the reason in `error`. The store
// has to hold the tables tbDependencies lists, or a leaving move without a value stops the run.
// The working arrays live until the return.
bool tbGenerate(int table, const TbValueStore& store, const TbGenerateOptions& options, TbTableValues& out,
                std::string& error) {
  VInitEnumerations();
  Generation g(table, store);
  const std::uint64_t entries = g.layout.entries;
  const int threads = usefulThreads(entries, options.threads);
  for (int side = 0; side < 2; ++side) {
    g.value[side].assign(entries, 0);
    g.counter[side].assign(entries, 0);
  }
  auto report = [&](const std::string& line) {
    if (options.progress && entries >= ProgressEntries) options.progress(line);
  };
  for (int side = 0; side < 2; ++side) {
    parallelFor(entries, threads, [&](std::uint64_t begin, std::uint64_t end) {
      // Each chunk collects its special positions in a list of its own and takes the lock once to
      // append them. Their order varies with the threads, which does no harm as they are examined
      // independently.
      std::vector<std::uint32_t> specials;
      for (std::uint64_t i = begin; i < end && !g.failed; ++i) initialise(g, side, i, specials);
      std::lock_guard<std::mutex> guard(g.lock);
      g.special[side].insert(g.special[side].end(), specials.begin(), specials.end());
    });
  }
  if (g.failed) {
    error = g.error;
    return false;
  }
  report(std::string(tbTableNames[table]) + ": moves counted, " +
         std::to_string(g.special[0].size() + g.special[1].size()) + " en-passant positions");

  std::uint64_t resolved = 0;
  for (int t = 0;; ++t) {
    // Results of round t are written with ply t + 1, which must stay within PlyMask.
    if (t > PlyMask - 2) {
      error = "distance to mate out of range";
      return false;
    }
    // Runs before the sweep, so that a special position resolved at t is passed on to its
    // predecessors in this same round. Ply 0 is left out because these positions have legal moves
    // and cannot be checkmate.
    for (int side = 0; t > 0 && side < 2; ++side) {
      const std::vector<std::uint32_t>& list = g.special[side];
      parallelFor(list.size(), threads, [&](std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end; ++i) examineSpecial(g, side, list[i], t);
      });
    }
    std::atomic<std::uint64_t> finalized{0};
    // The sides must take turns: a sweep reads and writes its own side's array while propagate
    // writes the other's. What propagate marks for t + 1 is skipped by the other side's sweep at
    // t.
    for (int side = 0; side < 2; ++side) {
      std::vector<std::uint16_t>& values = g.value[side];
      parallelFor(entries, threads, [&](std::uint64_t begin, std::uint64_t end) {
        std::uint64_t count = 0;
        for (std::uint64_t i = begin; i < end; ++i) {
          const std::uint16_t v = values[i];
          // An unflagged entry whose noted loss happens to equal t is still undecided and must not
          // be taken for a result. The two special codes are excluded by name before their bits
          // are read as flags.
          if (v == Broken || v == Stalemate || (v & PlyMask) != t || !(v & (Final | Tentative))) continue;
          values[i] = static_cast<std::uint16_t>(Final | t);
          propagate(g, side, i, t);
          ++count;
        }
        finalized += count;
      });
    }
    if (g.failed) {
      error = g.error;
      return false;
    }
    resolved += finalized;
    if (t % ProgressEveryPlies == 0)
      report(std::string(tbTableNames[table]) + ": ply " + std::to_string(t) + ", " +
             std::to_string(resolved) + " positions resolved");
    // An empty round alone is no reason to stop, since a leaving move may have set a result for a
    // later ply: with the horizon at 30, an empty round 12 goes on.
    if (finalized == 0 && t >= g.horizon) break;
  }

  out.table = table;
  out.exact = true;
  const bool symmetric = (tbTableFlags(table) & TbFlagSymmetric) != 0;
  for (int side = 0; side < 2; ++side) {
    out.plies[side].clear();
    if (side == 1 && symmetric) continue;
    out.plies[side].resize(entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint16_t v = g.value[side][i];
      // Entries that never became Final, stalemates and undecided ones alike, are written as
      // draws.
      if (v == Broken) out.plies[side][i] = TbPlyBroken;
      else if ((v & Final) && v != Stalemate) out.plies[side][i] = static_cast<std::uint16_t>(v & PlyMask);
      else out.plies[side][i] = TbPlyDraw;
    }
  }
  // Looks at every other table in the store, whether or not this one depends on it.
  for (const TbTableValues* dependency : store.tables)
    if (dependency != nullptr && dependency->table != table && !dependency->exact) out.exact = false;
  return true;
}

// ---- Verification ----------------------------------------------------------------------

namespace {

// The value a position must have, from its successors' values alone.
std::uint16_t expectedValue(const TbValueStore& store, const TbPosition& pos) {
  TbMove moves[TbMaxMoves];
  const int n = tbLegalMoves(pos, moves);
  if (n == 0) return tbInCheck(pos, pos.sideToMove) ? 0 : TbPlyDraw;
  std::uint16_t best = 0;
  for (int i = 0; i < n; ++i) {
    const TbPosition next = tbMakeMove(pos, moves[i]);
    std::uint16_t after = lookup(store, next);
    // One successor without a value makes the result unknown, even if another move already wins.
    if (after == Broken) return Broken;
    if (moves[i].doubleStep && tbEnPassantPossible(next, moves[i].to)) {
      // The reply chooses between the position and taking en passant.
      TbMove replies[TbMaxMoves];
      const int r = tbLegalMoves(next, replies);
      for (int k = 0; k < r; ++k) {
        if (!replies[k].capture || replies[k].to != next.epSquare) continue;
        const std::uint16_t taken = lookup(store, tbMakeMove(next, replies[k]));
        // One ply more also flips the parity, so a loss in 4 for one side becomes a win in 5 for
        // the other. The long codes have no distance to add to and are exchanged instead.
        const std::uint16_t forCapturer = taken == TbPlyDraw       ? TbPlyDraw
                                          : taken == TbPlyLongWin  ? TbPlyLongLoss
                                          : taken == TbPlyLongLoss ? TbPlyLongWin
                                                                   : static_cast<std::uint16_t>(taken + 1);
        if (rank(forCapturer) > rank(after)) after = forCapturer;
      }
    }
    const std::uint16_t forMover = after == TbPlyDraw       ? TbPlyDraw
                                   : after == TbPlyLongWin  ? TbPlyLongLoss
                                   : after == TbPlyLongLoss ? TbPlyLongWin
                                                            : static_cast<std::uint16_t>(after + 1);
    if (i == 0 || rank(forMover) > rank(best)) best = forMover;
  }
  return best;
}

bool sameValue(std::uint16_t stored, std::uint16_t expected) {
  if (stored == expected) return true;
  // Distances past a byte's reach only keep their kind.
  const bool longStored = stored == TbPlyLongWin || stored == TbPlyLongLoss;
  const bool longExpected = expected == TbPlyLongWin || expected == TbPlyLongLoss;
  if (!longStored && !longExpected) return false;
  // A draw never matches a long code. Beyond that only the kind is compared, so a stored long win
  // agrees with any expected win.
  if (stored == TbPlyDraw || expected == TbPlyDraw) return false;
  return isWin(stored) == isWin(expected);
}

std::string describe(std::uint16_t v) {
  if (v == TbPlyDraw) return "draw";
  if (v == Broken) return "no value";
  if (v == TbPlyLongWin) return "long win";
  if (v == TbPlyLongLoss) return "long loss";
  return std::string(isWin(v) ? "win" : "loss") + " in " + std::to_string(v) + " plies";
}

}  // namespace

// Compares each legal position's stored value with the one its successors demand. Stored values
// come through lookup, and so through the probe's index functions, which checks these against the
// layout used for generation too. Chunks count into a report of their own and merge it under the
// lock.
TbVerifyReport tbVerify(int table, const TbValueStore& store, int threads) {
  VInitEnumerations();
  const TbLayout layout = tbLayoutOfName(tbTableNames[table]);
  TbVerifyReport total;
  std::mutex lock;
  for (int side = 0; side < 2; ++side) {
    parallelFor(layout.entries, usefulThreads(layout.entries, threads),
                [&](std::uint64_t begin, std::uint64_t end) {
                  TbVerifyReport part;
                  for (std::uint64_t i = begin; i < end; ++i) {
                    TbPosition pos;
                    if (!decodePosition(layout, i, side, pos)) continue;
                    ++part.positions;
                    const std::uint16_t stored = lookup(store, pos);
                    const std::uint16_t expected = expectedValue(store, pos);
                    if (stored == TbPlyDraw) ++part.draws;
                    else if (isWin(stored)) ++part.wins;
                    else if (isLoss(stored)) ++part.losses;
                    // Long wins carry no distance and are left out. Plies become moves by rounding
                    // up: 7 plies are mate in 4.
                    if (stored != TbPlyDraw && isWin(stored) && stored < TbPlyLongLoss)
                      part.longestWin = std::max(part.longestWin, (stored + 1) / 2);
                    if (sameValue(stored, expected)) continue;
                    if (part.mismatches++ == 0)
                      part.firstMismatch = std::string(tbTableNames[table]) + (side ? " black" : " white") +
                                           " to move, index " + std::to_string(i) + ": stored " +
                                           describe(stored) + ", successors give " + describe(expected);
                  }
                  std::lock_guard<std::mutex> guard(lock);
                  total.positions += part.positions;
                  total.wins += part.wins;
                  total.losses += part.losses;
                  total.draws += part.draws;
                  total.longestWin = std::max(total.longestWin, part.longestWin);
                  // Has to come before the sum below, which it tests. The message kept is that of
                  // the first chunk to merge with a mismatch, so it may differ between runs with
                  // several threads.
                  if (total.mismatches == 0) total.firstMismatch = part.firstMismatch;
                  total.mismatches += part.mismatches;
                });
  }
  return total;
}

// ---- Files ---------------------------------------------------------------------------------

int tbByteOfPlies(std::uint16_t plies) {
  if (plies == TbPlyDraw) return 0;
  if (plies == TbPlyBroken) return 127;
  if (plies == TbPlyLongWin) return -128;
  if (plies == TbPlyLongLoss) return -127;
  // Mate in 5 plies is 3 moves and gives 124; 253 plies are 127 moves, one too many, and give
  // -128.
  if (plies & 1) {
    const int moves = (plies + 1) / 2;
    return moves <= LongestByteWin ? 127 - moves : -128;
  }
  // Being mated in 6 plies is 3 moves and gives -122, being mated already gives -125. From 250
  // plies on it is the long loss, -127.
  const int moves = plies / 2;
  return moves <= LongestByteLoss ? moves - 125 : -127;
}

// Takes the signed byte and reverses tbByteOfPlies: 124 gives 2 * 3 - 1 = 5 plies, -122 gives 2 *
// 3 = 6.
std::uint16_t tbPliesOfByte(int byte) {
  if (byte == 0) return TbPlyDraw;
  if (byte == 127) return TbPlyBroken;
  if (byte == -128) return TbPlyLongWin;
  if (byte == -127) return TbPlyLongLoss;
  if (byte > 0) return static_cast<std::uint16_t>(2 * (127 - byte) - 1);
  return static_cast<std::uint16_t>(2 * (byte + 125));
}

// The same scheme around 32767: 5 plies give 32764, 6 give -32762. The longest distance tbGenerate
// produces fits, so no long codes are needed.
int tbWideOfPlies(std::uint16_t plies) {
  if (plies == TbPlyDraw) return 0;
  if (plies == TbPlyBroken) return 32767;
  if (plies & 1) return 32767 - (plies + 1) / 2;
  return plies / 2 - 32765;
}

std::uint16_t tbPliesOfWide(int value) {
  if (value == 0) return TbPlyDraw;
  if (value == 32767) return TbPlyBroken;
  if (value > 0) return static_cast<std::uint16_t>(2 * (32767 - value) - 1);
  return static_cast<std::uint16_t>(2 * (value + 32765));
}

namespace {

std::string tableFileName(const std::string& dir, int table, int side) {
  std::string path = dir.empty() ? std::string() : dir + "/";
  return path + tbTableNames[table] + (side == 1 ? ".nbb" : ".nbw");
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  return replaceFile(path.c_str(), [&](std::FILE* file) {
    return std::fwrite(data.data(), 1, data.size(), file) == data.size();
  });
}

// Only a regular file is a table file: a FIFO of that name would block the
// tool and a directory would be read as a file of any length.
bool isRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// False when there is no plain file. One of another length than the table's
// is not read (it may be of any size): data stays empty, the wrong size.
bool readPlain(const std::string& path, std::uint64_t bytes, std::vector<std::uint8_t>& data) {
  data.clear();
  if (!isRegularFile(path)) return false;
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) return false;
  // True with no data makes tbLoadTable report the wrong size. A plain file of another length thus
  // ends the load, and the compressed names are not tried.
  if (length != bytes) return true;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  data.resize(static_cast<std::size_t>(bytes));
  const bool read = std::fread(data.data(), 1, data.size(), file) == data.size();
  std::fclose(file);
  // A short read answers false, upon which tbLoadTable turns to the compressed file.
  return read;
}

// The header's size is checked before the data is decoded: a damaged
// header may promise any number of blocks.
bool readCompressed(const std::string& plain, std::uint64_t bytes, std::vector<std::uint8_t>& data,
                    std::string& error) {
  // The suffix .nbw or .nbb is four characters, so this is the dot's position. For kqk.nbw the
  // names tried are kqk.nbw.emd, kqk_nbw.emd and kqknbw.emd.
  const std::size_t dot = plain.size() - 4;
  std::string underscored = plain + ".emd";
  underscored[dot] = '_';
  const std::string names[3] = {plain + ".emd", underscored,
                                plain.substr(0, dot) + plain.substr(dot + 1) + ".emd"};
  // The first of these files that opens decides the outcome; if it is damaged, the next name is
  // not tried.
  for (const std::string& name : names) {
    if (!isRegularFile(name)) continue;
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) continue;
    TbCompressedFile* record = nullptr;
    TbDecodeBlock* decoder = nullptr;
    const bool opened = tbOpenCompressed(file, &record) == 0 && record->blockSize == TbBlockSize;
    // Every block but the last is full: 3 blocks with 100 bytes in the last make 2 * 8192 + 100 =
    // 16484. The sum is done in 64 bits so that a large block count cannot wrap round to the right
    // size.
    const bool sized =
        opened &&
        (static_cast<std::uint64_t>(record->blockCount) - 1) * TbBlockSize + record->lastBlockSize == bytes;
    bool ok = sized && tbAllocateDecodeBlock(&decoder) == 0;
    if (ok) {
      data.assign(static_cast<std::size_t>(bytes), 0);
      for (std::uint32_t b = 0; ok && b < record->blockCount; ++b)
        ok = tbDecodeBlock(decoder, file, *record, b,
                           data.data() + static_cast<std::size_t>(b) * TbBlockSize) >= 0;
    }
    tbFreeDecodeBlock(decoder);
    tbFreeCompressed(record);
    std::fclose(file);
    if (!ok) error = name + (opened && !sized ? " has the wrong size" : " cannot be decoded");
    return ok;
  }
  error = plain + " not found";
  return false;
}

}  // namespace

// Writes the plain file of each side and, on request, the compressed one beside it. It stops at
// the first failure and leaves the files already written in place.
bool tbWriteTable(const TbTableValues& values, const std::string& dir, bool compress, std::string& error) {
  const int table = values.table;
  const bool wide = (tbTableFlags(table) & TbFlagWide) != 0;
  const int sides = (tbTableFlags(table) & TbFlagSymmetric) ? 1 : 2;
  for (int side = 0; side < sides; ++side) {
    const std::vector<std::uint16_t>& plies = values.plies[side];
    std::vector<std::uint8_t> data;
    data.reserve(plies.size() * (wide ? 2 : 1));
    for (std::uint16_t v : plies) {
      if (wide) {
        const int w = tbWideOfPlies(v);
        // Low byte first, in two's complement: -32762 is 0x8006 and is stored as 06 80.
        data.push_back(static_cast<std::uint8_t>(w & 0xFF));
        data.push_back(static_cast<std::uint8_t>((w >> 8) & 0xFF));
      } else {
        data.push_back(static_cast<std::uint8_t>(tbByteOfPlies(v)));
      }
    }
    const std::string path = tableFileName(dir, table, side);
    if (!writeFile(path, data)) {
      error = "cannot write " + path;
      return false;
    }
    if (compress && !tbWriteCompressed((path + ".emd").c_str(), data.data(), data.size())) {
      error = "cannot write " + path + ".emd";
      return false;
    }
  }
  return true;
}

// Tries the plain file first, then the compressed names. On failure `values` may be partly filled
// and should not be used.
bool tbLoadTable(int table, const std::string& dir, TbTableValues& values, std::string& error) {
  const bool wide = (tbTableFlags(table) & TbFlagWide) != 0;
  const int sides = (tbTableFlags(table) & TbFlagSymmetric) ? 1 : 2;
  const std::uint64_t entries = tbLayoutOfName(tbTableNames[table]).entries;
  values.table = table;
  values.exact = true;
  // A symmetric table has one file and fills plies[0] alone, so anything left from an earlier load
  // must go.
  values.plies[1].clear();
  for (int side = 0; side < sides; ++side) {
    const std::string path = tableFileName(dir, table, side);
    std::vector<std::uint8_t> data;
    const std::uint64_t bytes = entries * (wide ? 2 : 1);
    if (!readPlain(path, bytes, data) && !readCompressed(path, bytes, data, error)) return false;
    if (data.size() != bytes) {
      error = path + " has the wrong size";
      return false;
    }
    std::vector<std::uint16_t>& plies = values.plies[side];
    plies.resize(entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
      // The cast to a signed type restores the sign: bytes 06 80 become 0x8006, then -32762, which
      // is a loss in 6 plies.
      plies[i] = wide ? tbPliesOfWide(static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8))
                      : tbPliesOfByte(static_cast<std::int8_t>(data[i]));
      // A single long code makes the table inexact, and tbGenerate passes that on to tables built
      // with it in the store.
      if (plies[i] == TbPlyLongWin || plies[i] == TbPlyLongLoss) values.exact = false;
    }
  }
  return true;
}
