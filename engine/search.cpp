// Alpha-beta search.
//
// One negamax routine serves every node of the tree; the remaining depth
// (quarter plies) decides its kind: full nodes (depth >= 13) use table
// cut-offs, the tablebase probe, the null move and the whole staged picker;
// shallow nodes stand pat and try good captures and safe checks; quiescence
// nodes stand pat and try only captures that can still reach beta. A node
// in check always tries every evasion. Moves are made without a legality
// test: a move that leaves its king attacked is refuted by the child, which
// sees the king capturable and answers +32000. Extensions and the one
// reduction read nothing but the attack counts and per-ply bitboards that
// make keeps, so deciding them costs no attack generation. Paths longer
// than the search's per-ply tables end in a stand-pat node.
#include "search.h"

#include <algorithm>

#include "bitboard.h"
#include "clock.h"
#include "evaluate.h"
#include "game_flags.h"
#include "order_moves.h"
#include "probe.h"
#include "transposition.h"
#include "validate.h"

static_assert(MaxSearchPly <= PickerPlies && MaxSearchPly <= KillerPlies, "a search ply without its tables");

SearchThread mainSearch;
int (*searchInputHook)() = nullptr;
SharedValue<std::uint64_t> busyPositions[1 << BusyTableBits];
bool putOffBusyMoves = false;

void clearBusyPositions() {
  for (SharedValue<std::uint64_t>& slot : busyPositions) slot = 0;
}

namespace {

// Depth changes, in quarter plies
constexpr int DefaultExtension = -4;    // a child is one ply shallower
constexpr int RecaptureExtension = -2;  // ... only half a ply for a recapture
constexpr int FreePawnStep = 2;         // per rank class of an unstoppable pawn
constexpr int ReducedExtension = -6;    // a reply that answers nothing
constexpr int CheckReplyExtension = 4;  // divided by the number of evasions (1 or 2)
constexpr int FewReplyLimit = 2;
constexpr int CheckExtension = 3;       // in check within twice the iteration depth
constexpr int MateThreatExtension = 2;  // the null move was mated
constexpr int NullMoveReduction = 16;   // null child: four plies less than a move's
// Node kinds by remaining depth
constexpr int QuiescenceDepth = 4;      // below: quiescence node
constexpr int FullNodeDepth = 13;       // from here on: full node
constexpr int QuiescencePlyLimit = 48;  // beyond: every quiet node is quiescence
constexpr int QuiescenceMargin = 50;    // captures must reach beta - eval - margin
// Reduction test
constexpr int ReductionDepthLimit = 64;
constexpr int ThreatMargin = 20;
// Null move
constexpr int NullMoveHitDepthGap = 12;
constexpr int NullMaterialLimit = 1536;
constexpr int NullPieceMinimum = 6;
constexpr int NullDepthLimit = 96;
// Tablebase results are stored as if searched this deep.
constexpr int TablebaseStoreDepth = 48;

inline Move moveAtPly(const Position& pos, int p) { return p >= 1 ? pos.moveHistory[p] : NoMoveMark; }
inline int capturedAtPly(const Position& pos, int p) { return p >= 1 ? pos.undo[p].captured : 0; }
inline Bitboard gainedAtPly(const Position& pos, int p) { return p >= 1 ? pos.gainedAttacks[p] : 0; }
inline Bitboard fromAtPly(const Position& pos, int p) { return p >= 1 ? pos.fromAttacks[p] : 0; }
inline int matedAt(int ply) { return ply / 2 + MatedScore; }

// The main thread reads ratingDiff as it is now (a rating command may come
// during the search); a helper must not read what the main thread writes.
inline int drawScoreOf(const SearchThread& thread) {
  return thread.isHelper ? thread.helperDrawScore : drawScore();
}

// 6b. An enemy pawn that has just moved and whose way to promotion is empty
// and not controlled by us gives 2 (on its seventh rank 4) quarter plies.
int freePawnExtension(const Position& pos, Move last) {
  const int stm = pos.sideToMove, opp = 1 - stm;
  const int step = opp == White ? 1 : -1;
  const int lastRank = opp == White ? 7 : 0;
  const Square t = moveTo(last);
  if (rankOf(t) == lastRank) return 0;
  const Bitboard occupied = pos.colorBB[0] | pos.colorBB[1];
  for (Square s = t + step;; s += step) {
    if ((occupied >> s) & 1) return 0;
    if (pos.attackCount[stm][s] > pos.attackCount[opp][s]) return 0;
    if (rankOf(s) == lastRank) break;
  }
  const int seventhRank = opp == White ? 6 : 1;
  const int level = rankOf(t) == seventhRank ? 2 : 1;
  return FreePawnStep * level;
}

// 8a. Does the opponent's quiet last move threaten something of ours?
bool lastMoveThreatens(const Position& pos, Move last) {
  const int stm = pos.sideToMove, opp = 1 - stm;
  const int p = pos.ply;
  const Square t = moveTo(last);
  const int bestCapture = pos.bestCapture[p - 1];
  const int moverValue = pieceValue[pos.board[t]];
  Bitboard targets = gainedAtPly(pos, p - 1) & pos.colorBB[stm];
  while (targets) {
    const Square s = lowestBit(targets);
    targets &= targets - 1;
    const int value = pieceValue[pos.board[s]];
    const bool hanging =
        pos.attackCount[stm][s] == 0 && pos.attackCount[opp][s] == 1 && value > bestCapture + ThreatMargin;
    if (hanging || value > moverValue + ThreatMargin + bestCapture) return true;
  }
  return false;
}

// 8a. Is the last move worth a full ply, or is it a reply that neither
// threatens nor escapes? Returns true when the children are to be reduced.
bool reduceAfter(const Position& pos, Move last) {
  const int stm = pos.sideToMove, opp = 1 - stm;
  const Square t = moveTo(last);
  const bool attacked = pos.attackCount[stm][t] > pos.attackCount[opp][t] ||
                        (pos.board[t] == Queen && pos.attackCount[stm][t] != 0);
  if (!attacked && lastMoveThreatens(pos, last)) return false;
  return !escapingAttack(pos);
}

}  // namespace

int drawScore() { return timeControl.ratingDiff / 5; }

bool searchCanStart(const Position& pos) {
  return transpositionTableReady() && pliesLeft(pos) > MaxSearchPly + 1;
}

bool nullCondition(const Position& pos, int depth) {
  if (moveAtPly(pos, pos.ply - 1) == NullMove) return false;
  if (pos.material[White] < NullMaterialLimit) return false;
  if (pos.material[Black] < NullMaterialLimit &&
      (popCount(pos.colorBB[White]) < NullPieceMinimum || popCount(pos.colorBB[Black]) < NullPieceMinimum))
    return false;
  return depth <= NullDepthLimit;
}

bool escapingAttack(const Position& pos) {
  const int stm = pos.sideToMove, opp = 1 - stm;
  const int p = pos.ply;
  const Move o = moveAtPly(pos, p - 1);
  const Move u = moveAtPly(pos, p - 2);
  const Square f = moveFrom(o), t = moveTo(o);
  const auto& S = pos.attackCount[stm];
  const auto& O = pos.attackCount[opp];
  const Bitboard ourGained = gainedAtPly(pos, p - 2);

  // 1. the piece we attacked moved to a square no worse for it
  if (((ourGained >> f) & 1) && S[t] - O[t] <= S[f] - O[f]) return true;
  // 2. the move defends a piece we attacked, and the defender is worth more
  const Bitboard defended = ourGained & gainedAtPly(pos, p - 1) & pos.colorBB[opp];
  if (defended && S[t] == 0) {
    for (Bitboard d = defended; d; d &= d - 1) {
      const Square s = lowestBit(d);
      if (O[s] == 1 && S[s] == 1 && pieceValue[pos.board[s]] + ThreatMargin < pieceValue[movePieceType(o)])
        return true;
    }
  }
  // 3. it moved onto a square our moved piece used to cover, out of reach
  if (((fromAtPly(pos, p - 2) >> t) & 1) && O[t] == 0) return true;
  // 4. it took the square our pawn left
  if (!isNoMove(u) && t == moveFrom(u) && movePieceType(u) == Pawn) return true;
  return false;
}

int search(SearchThread& thread, int alpha, int beta, int depth, int ply) {
  Position& pos = thread.position;

  // 1. abandoned search (also when the tables are gone)
  if (searchStopped(thread)) return 0;
  if (!transpositionTableReady()) {
    gameFlags.stopSearch = 1;
    return 0;
  }
  const int stm = pos.sideToMove, opp = 1 - stm;
  const int p = pos.ply;

  // 2. the previous move left its king capturable
  if (pos.attackCount[stm][pos.kingSquare[opp]] != 0) return SearchWindow;

  prefetchTransposition(pos);
  // A full node tries the null move before any other move; its child's key
  // is the part every child's key shares.
  if (depth >= FullNodeDepth) prefetchTransposition(opp, ChildKeys(pos).base);

  // 3. counting, the clock and input
  if (++thread.pollCounter > InputPollInterval) {
    if (!thread.isHelper) {
      checkMoveTime();
      if (searchInputHook != nullptr) searchInputHook();
      checkHelpersAhead(thread);
    }
    thread.pollCounter = 0;
  }
  ++thread.nodeCount;

  // 4. draw test
  if (isSearchDraw(pos)) {
    const int value = drawScoreOf(thread);
    store(pos, std::max(depth, 0), NoMoveMark, value, alpha, beta, ply);
    return value;
  }

  // 5. table probe
  const int alphaIn = alpha, betaIn = beta;
  int best = -SearchWindow;
  Move bestMove = NoMoveMark;
  Move hashMove = NoMoveMark;
  TranspositionHit hit{};
  const bool tableHit = probeTransposition(pos, ply, hit);
  if (tableHit) {
    // A 48-bit key can collide: never trust a move that is not there.
    const Move stored = isPseudoLegalMove(pos, hit.move) ? hit.move : NoMoveMark;
    // The hash move goes first whenever the node searches moves.
    if (!isNoMove(stored)) prefetchChild(pos, stored);
    if (hit.depth >= depth) {
      if (hit.bound == ExactBound) return hit.score;
      if (hit.bound == LowerBound) {
        if (hit.score >= beta) return hit.score;
        hashMove = stored;
        if (hit.score >= alpha) {
          alpha = best = hit.score;
          bestMove = hashMove;
        }
      } else {
        if (hit.score <= alpha) return hit.score;
        hashMove = stored;
        if (hit.score < beta) beta = hit.score;
      }
    } else {
      hashMove = stored;
    }
  }

  // Paths beyond the search's tables or the game record only stand pat.
  const bool beyondTables = ply >= MaxSearchPly || pliesLeft(pos) < 2;

  // 6. extensions, first stage. A node that stands pat never uses them, so
  // quiescence and shallow nodes work them out (and the reduction test of
  // 8a) only once they are going to search moves.
  const Move last = moveAtPly(pos, p - 1);
  const Square t = moveTo(last);
  const auto firstStageExtension = [&pos, p, opp, last, t]() {
    int e = DefaultExtension;
    // 6a. recapture
    if (capturedAtPly(pos, p - 1) != 0 && !isNoMove(moveAtPly(pos, p - 2)) &&
        t == moveTo(moveAtPly(pos, p - 2)) &&
        (pos.attackCount[opp][t] == 0 || (pos.checkHistory[p - 1] == 1 && capturedAtPly(pos, p - 2) != 0)))
      e = RecaptureExtension;
    // 6b. free pawn
    if (movePieceType(last) == Pawn && movePromotion(last) == NoPiece && !isNoMove(last))
      e += freePawnExtension(pos, last);
    return e;
  };
  // 8a. reduction of replies that neither threaten nor escape
  const auto notInCheckExtension = [&pos, p, depth, last, &firstStageExtension]() {
    const int e = firstStageExtension();
    if (depth < ReductionDepthLimit && e == DefaultExtension && capturedAtPly(pos, p - 1) == 0 &&
        movePromotion(last) != Queen && last != NullMove && !isNoMove(last) && reduceAfter(pos, last))
      return ReducedExtension;
    return e;
  };
  int ext;

  MovePicker picker{};
  picker.hashMove = hashMove;
  const bool inCheck = pos.attackCount[opp][pos.kingSquare[stm]] != 0;

  if (inCheck) {
    // 7. in check: every evasion, no stand-pat
    ext = firstStageExtension();
    pos.checkHistory[p] = 1;
    if (beyondTables) return eval(pos);
    picker.stage = EvasionPrepare;
    Move none;
    nextMove(pos, thread.order, none, ply, picker);
    const int evasions = picker.quietCount;
    if (evasions == 0) return matedAt(ply);
    if (evasions <= FewReplyLimit) ext += CheckReplyExtension / evasions;
    if (ply < 2 * thread.iterationDepth) ext += CheckExtension;
    pos.bestCapture[p] = 0;
  } else {
    pos.checkHistory[p] = 0;

    // 8b. node kind
    if (depth < QuiescenceDepth || ply > QuiescencePlyLimit || beyondTables) {
      const int e = eval(pos);
      alpha = std::max(alpha, e);
      best = e;
      if (e >= beta) return e;
      if (beyondTables) return e;
      picker.stage = QuiescencePrepare;
      picker.quietIndex = beta - e - QuiescenceMargin;
      Move none;
      nextMove(pos, thread.order, none, ply, picker);
      if (picker.goodCaptureCount == 0) return e;
      pos.bestCapture[p] = 0;
      ext = notInCheckExtension();
    } else if (depth < FullNodeDepth) {
      const int e = eval(pos);
      alpha = std::max(alpha, e);
      best = e;
      if (e >= beta) return e;
      picker.stage = ShallowHash;
      pos.bestCapture[p] = 0;
      ext = notInCheckExtension();
    } else {
      ext = notInCheckExtension();
      int tablebaseScore = 0;
      if (probeTablebases(pos, &tablebaseScore, ply, depth, thread.tbCache.get(), drawScoreOf(thread))) {
        store(pos, TablebaseStoreDepth, bestMove, tablebaseScore, -SearchWindow, SearchWindow, ply);
        return tablebaseScore;
      }
      const bool nullAllowed = !tableHit || hit.depth < depth - NullMoveHitDepthGap ||
                               hit.bound == LowerBound || hit.score >= beta;
      if (nullAllowed && ext <= DefaultExtension && nullCondition(pos, depth)) {
        makeNullMove(pos);
        const int v = -search(thread, -beta, -beta + 1, depth - NullMoveReduction + ext, ply + 1);
        unmakeNullMove(pos);
        if (searchStopped(thread)) return 0;
        if (v >= beta) {
          store(pos, std::max(depth, 0), bestMove, v, alpha, beta, ply);
          return v;
        }
        if (v <= -MateScoreThreshold) ext += MateThreatExtension;
      }
      picker.stage = FullHash;
      pos.bestCapture[p] = 0;
    }
  }

  // 9. move loop
  const int childDepth = depth + ext;
  bool raisedByMove = false;
  // After the node's first move the ply's undo record holds the node's
  // state: nothing below this ply writes it, so later moves need not save
  // it again, and unmake copies back only the counts a move changed.
  bool madeHere = false;
  Move prefetched = NoMoveMark;  // the quiet move whose child's bucket is on its way
  // With helpers, a later move whose position another thread is in waits
  // until the picker's moves are done.
  const bool mayPutOff = putOffBusyMoves && depth >= PutOffDepth;
  Move* const putOff = thread.putOff[std::min(ply, MaxSearchPly - 1)];
  int putOffCount = 0, putOffTaken = 0;
  Move m;
  for (;;) {
    const bool late = !nextMove(pos, thread.order, m, ply, picker);
    if (late) {
      if (putOffTaken == putOffCount) break;
      m = putOff[putOffTaken++];
    } else if (handedOutQuietMove(picker)) {
      if (m != prefetched) prefetchChild(pos, m);
      prefetched = upcomingMove(thread.order, ply, picker);
      if (!isNoMove(prefetched)) prefetchChild(pos, prefetched);
    }
    const bool first = !madeHere;
    int changed = AllCounts;
    if (madeHere) changed = changeBoardAgain(pos, m);
    else changeBoard(pos, m);
    madeHere = true;
    std::uint64_t busy = 0;
    if (mayPutOff) {
      busy = busyKey(pos);
      if (!late && !first && putOffCount < SearchThread::PutOffRoom && isBusy(busy)) {
        unchangeBoard(pos, changed);
        putOff[putOffCount++] = m;
        continue;
      }
      markBusy(busy);
    }
    int v;
    if (!raisedByMove) {
      v = -search(thread, -beta, -alpha, childDepth, ply + 1);
    } else {
      v = -search(thread, -alpha - 1, -alpha, childDepth, ply + 1);
      if (alpha < v && v < beta) v = -search(thread, -beta, -alpha, childDepth, ply + 1);
    }
    if (mayPutOff) clearBusy(busy);
    unchangeBoard(pos, changed);
    if (searchStopped(thread)) return 0;
    if (v > best) {
      best = v;
      bestMove = m;
    }
    if (best > alpha) {
      alpha = best;
      raisedByMove = true;
    }
    if (best >= beta) break;
  }

  // 10. end of node
  if (best == -SearchWindow) return inCheck ? matedAt(ply) : drawScoreOf(thread);
  // A score outside the window the moves were searched with is only a
  // bound (a cut-off left moves unsearched; a fail-low gave upper bounds),
  // also where the probe had narrowed the node's own window.
  store(pos, std::max(depth, 0), bestMove, best, best < alpha ? alpha : alphaIn, best >= beta ? beta : betaIn,
        ply);
  if (!isNoMove(bestMove) && bestMove != NullMove && pos.board[moveTo(bestMove)] == NoPiece)
    updateHistory(pos, thread.order, bestMove, std::max(depth / OnePly, 0), ply);
  return best;
}
