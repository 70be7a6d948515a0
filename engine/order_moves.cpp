#include "order_moves.h"

#include <algorithm>
#include <limits>

#include "aimoves.h"
#include "bitboard.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "evaluate.h"
#include "transposition.h"

void initializeHistory(MoveOrderTables& tables) {
  std::int32_t* counters = &tables.history[0][0][0][0];
  std::fill(counters, counters + sizeof(tables.history) / sizeof(*counters), 0);
  for (auto& side : tables.killers)
    for (auto& ply : side)
      for (Move& slot : ply) slot |= NoMoveMark;
}

namespace {

// More than every piece on the board capturing in turn on one square.
constexpr int MaxExchangeLength = 40;

constexpr PieceType CheapestFirst[5] = {Pawn, Knight, Bishop, Rook, Queen};

constexpr int QueenPromotionScore = pieceValue[Queen];
constexpr int KnightPromotionScore = pieceValue[Knight];
constexpr int EnPassantScore = pieceValue[Pawn];
constexpr int UnderPromotionScore = -pieceValue[Pawn];

// The slider among `sliders` (the rooks and queens on the square's file
// and rank, the bishops and queens on its diagonals) that stands behind
// `vacated` as seen from `to`, and now reaches `to` through the vacated
// square. Only the line through both squares can hold it, so that line
// alone is looked up, and only when one of the sliders stands behind.
inline Bitboard xrayAttackers(const Position& pos, Square to, Square vacated, Bitboard sliders) {
  const Bitboard behind = beyond[to][vacated] & sliders;
  if (behind == 0) return 0;
  Bitboard line;
  if (fileOf(vacated) == fileOf(to)) line = fileAttacksFrom(pos, vacated);
  else if (rankOf(vacated) == rankOf(to)) line = rankAttacksFrom(pos, vacated);
  else if (fileOf(vacated) - fileOf(to) ==
           rankOf(vacated) - rankOf(to))  // a1-h8: file and rank rise together
    line = diagAAttacksFrom(pos, vacated);
  else line = diagBAttacksFrom(pos, vacated);
  return line & behind;
}

using PstRows = std::int16_t[2][PieceTypeCount][64];

inline const PstRows& pstRows(const Position& pos) { return pstTable[pstPhase(pos)]; }

// What the first capture wins: the victim and the mover's piece-square change.
inline int firstGain(const Position& pos, const PstRows& table, Color side, Square from, Square to) {
  const PieceType mover = pos.board[from], victim = pos.board[to];
  return pieceValue[victim] + table[1 - side][victim][to] + table[side][mover][to] - table[side][mover][from];
}

// The exchange of exchangeValue once someone may take back.
[[gnu::noinline]] int contestedExchange(const Position& pos, const PstRows& table, Color side, Square from,
                                        Square to, int first, int floor, Bitboard straight,
                                        Bitboard diagonal) {
  // The piece on the board, not the word's field: a stale move word must
  // not index the tables with a code beyond the king.
  const PieceType mover = pos.board[from];
  const Color opponent = 1 - side;
  const auto pst = [&table](Color c, PieceType type, Square s) { return int{table[c][type][s]}; };
  const Bitboard sliders = straight | diagonal;

  Bitboard attackers = (knightAttacks[to] & pos.pieceBB[Knight]) |
                       (pawnAttacks[White][to] & pos.pieceBB[Pawn] & pos.colorBB[Black]) |
                       (pawnAttacks[Black][to] & pos.pieceBB[Pawn] & pos.colorBB[White]);
  if (diagonal) attackers |= bishopAttacksFrom(pos, to) & diagonal;
  if (straight) attackers |= rookAttacksFrom(pos, to) & straight;
  // Sliders on the square's lines that do not reach it: only x-rays can
  // bring them in, and without them no capture needs an x-ray look-up.
  const Bitboard hidden = sliders & ~attackers;
  attackers &= ~squareMask[from];
  if (hidden) attackers |= xrayAttackers(pos, to, from, hidden);

  int gain[MaxExchangeLength];
  gain[0] = first;
  int valueOnTo = pieceValue[mover] + pst(side, mover, to);

  int last = 0;
  Color c = opponent;
  while (attackers && last + 1 < MaxExchangeLength) {
    const Bitboard candidates = attackers & pos.colorBB[c];
    PieceType type = NoPiece;
    Square sq = 0;
    for (PieceType t : CheapestFirst) {
      if (const Bitboard b = candidates & pos.pieceBB[t]) {
        type = t;
        sq = lowestBit(b);
        break;
      }
    }
    if (type == NoPiece) break;
    const int taken = valueOnTo + pst(c, type, to) - pst(c, type, sq);
    ++last;
    gain[last] = c == opponent ? gain[last - 1] - taken : gain[last - 1] + taken;
    // After a capture of ours the value is at most what it leaves: below
    // floor, the exchange is below floor whatever follows.
    if (c == side && gain[last] < floor) break;
    valueOnTo = pieceValue[type] + pst(c, type, to);
    attackers &= ~squareMask[sq];
    if (hidden) attackers |= xrayAttackers(pos, to, sq, hidden);
    c = 1 - c;
  }

  // Whoever would make capture n may decline it.
  for (int n = last; n >= 1; --n)
    gain[n - 1] = (n & 1) ? std::min(gain[n - 1], gain[n]) : std::max(gain[n - 1], gain[n]);
  return gain[0];
}

// captureGain of the capture from-to whose first gain is `first` when that
// reaches floor; otherwise some value below floor.
inline int exchangeValue(const Position& pos, const PstRows& table, Color side, Square from, Square to,
                         int first, int floor) {
  const Color opponent = 1 - side;
  const Bitboard queens = pos.pieceBB[Queen];
  const Bitboard straight = (pos.pieceBB[Rook] | queens) & straightRays[to];
  const Bitboard diagonal = (pos.pieceBB[Bishop] | queens) & diagonalRays[to];
  // No enemy piece bears on the square, and none stands behind the mover:
  // nobody can take back, whatever else attacks it.
  if (pos.attackCount[opponent][to] == 0 &&
      (((straight | diagonal) & pos.colorBB[opponent]) == 0 ||
       (xrayAttackers(pos, to, from, straight | diagonal) & pos.colorBB[opponent]) == 0))
    return first;
  return contestedExchange(pos, table, side, from, to, first, floor, straight, diagonal);
}

}  // namespace

int captureGain(const Position& pos, Color side, Move m) {
  const Square from = moveFrom(m), to = moveTo(m);
  const PstRows& table = pstRows(pos);
  return exchangeValue(pos, table, side, from, to, firstGain(pos, table, side, from, to),
                       std::numeric_limits<int>::min());
}

int captureOrderScore(const Position& pos, Move m) {
  if (pos.board[moveTo(m)] != NoPiece) return captureGain(pos, pos.sideToMove, m);
  switch (movePromotion(m)) {
    case Queen: return QueenPromotionScore;
    case Knight: return KnightPromotionScore;
    case NoPiece: return EnPassantScore;
    default: return UnderPromotionScore;
  }
}

namespace {}  // namespace

int sortCaptures(const Position& pos, Move* list, int* scores, int count) {
  return sortCapturesFrom(pos, list, scores, count, std::numeric_limits<int>::min());
}

int sortCapturesFrom(const Position& pos, Move* list, int* scores, int count, int floor) {
  const Color side = pos.sideToMove;
  const PstRows& table = pstRows(pos);
  // The moves reaching floor are kept sorted in list[0..good) as they are
  // scored (insertion: the lists are short); a move below floor gives its
  // place to the next one that reaches it.
  int good = 0;
  int highestBelow = std::numeric_limits<int>::min();
  const ChildKeys keys(pos);
  for (int i = 0; i < count; ++i) {
    const Move m = list[i];
    const Square from = moveFrom(m), to = moveTo(m);
    int score;
    if (pos.board[to] == NoPiece) {
      score = captureOrderScore(pos, m);
      if (score >= floor) prefetchTransposition(side ^ 1, keys.of(pos, m));
    } else {
      // The exchange is never worth more than its first capture. A move
      // that may reach floor may be searched: its child's bucket starts
      // loading while it is valued.
      const int first = firstGain(pos, table, side, from, to);
      if (first < floor) {
        score = first;
      } else {
        prefetchTransposition(side ^ 1, keys.of(pos, m));
        score = exchangeValue(pos, table, side, from, to, first, floor);
      }
    }
    if (score < floor) {
      scores[i] = score;
      highestBelow = std::max(highestBelow, score);
      continue;
    }
    list[i] = list[good];
    scores[i] = scores[good];
    insertByScore(list, scores, good++, m, score);
  }
  return good > 0 ? scores[0] : count > 0 ? highestBelow : 0;
}

// ---- Staged move picker -------------------------------------------------------------
//
// A node's captures sit at the start of its ply's list, sorted by order
// score, and its quiet moves (or safe checks) follow them. Killer and
// history picks are marked in place with the no-move bit so that the later
// pass in generation order skips them; every stage skips the hash move,
// which went first. Nothing is generated before a stage needs it, so a
// cut-off by the hash move or a good capture saves the quiet generation.

namespace {

constexpr int GoodCaptureFloor = -100;  // full nodes try captures below this last
constexpr int KeptCaptureFloor = 0;     // shallow nodes try no losing capture
constexpr int HistoryPickLimit = 7;     // quiet moves picked by killer or history score
constexpr std::int32_t HistoryCap = 1 << 30;

// The table buckets of a new list's children start loading at once, so
// that the first child searched finds its bucket in the cache (inlined for
// the reason prefetchTransposition gives).
[[gnu::always_inline]] inline void prefetchChildren(const Position& pos, const Move* list, int count) {
  const ChildKeys keys(pos);
  for (int i = 0; i < count; ++i) prefetchTransposition(keys.side ^ 1, keys.of(pos, list[i]));
}

// True when no capture of the side to move can score floor: a capture's
// victim is attacked, and its first gain, above which its score never
// goes, is at most the victim's value and table value plus the most a
// move gains in table value; promotions and en passant score their fixed
// values. Such a node needs no capture list.
bool noCaptureReaches(const Position& pos, int floor) {
  const Color side = pos.sideToMove, opp = 1 - side;
  if (pos.epSquare != NoSquare && floor <= EnPassantScore) return false;
  if (floor <= QueenPromotionScore &&
      (pos.pieceBB[Pawn] & pos.colorBB[side] & (side == White ? rankMask(6) : rankMask(1))) != 0)
    return false;
  const int phase = pstPhase(pos);
  const int needed = floor - pstLargestGain[phase];  // by the victim's value and table value
  const auto& victimTable = pstTable[phase][opp];
  const Bitboard enemy = pos.colorBB[opp];
  for (PieceType type : {Queen, Rook, Bishop, Knight, Pawn, King}) {
    if (pieceValue[type] + pstHighest[phase][type] < needed) continue;
    for (Bitboard b = pos.pieceBB[type] & enemy; b; b &= b - 1) {
      const Square s = lowestBit(b);
      if (pos.attackCount[side][s] != 0 && pieceValue[type] + victimTable[type][s] >= needed) return false;
    }
  }
  return true;
}

// Margins from which the test is worth its cost: pawns are not looked at,
// and most such nodes have no capture reaching the margin.
constexpr int NoCaptureTestFloor = 300;

// Generates, scores and sorts the node's captures from floor on (see
// sortCapturesFrom); returns how many. A shallow node hands out no capture
// below 0, whose best-capture entry is then 0 all the same, and a
// quiescence node none below its margin: that node's best-capture entry is
// cleared before any child reads it, or the node ends without a child. So
// only full nodes need every capture valued and in order.
int prepareCaptures(Position& pos, Move* list, std::int32_t* scores, int floor) {
  const int count = captureMoves(pos, list);
  const int highest = sortCapturesFrom(pos, list, scores, count, floor);
  if (count > 0) pos.bestCapture[pos.ply] = std::max(0, highest);
  return count;
}

int countAtLeast(const std::int32_t* scores, int count, int floor) {
  int n = 0;
  while (n < count && scores[n] >= floor) ++n;
  return n;
}

bool usable(Move m, const MovePicker& picker) { return !isNoMove(m) && m != picker.hashMove; }

// The next unmarked move of list[cursor..end) other than the hash move.
bool nextInRange(const Move* list, std::int32_t& cursor, int end, const MovePicker& picker, Move& out) {
  while (cursor < end) {
    const Move m = list[cursor++];
    if (usable(m, picker)) {
      out = m;
      return true;
    }
  }
  return false;
}

bool takeHashMove(MovePicker& picker, PickerStage next, Move& out) {
  picker.stage = next;
  if (isNoMove(picker.hashMove)) return false;
  out = picker.hashMove;
  return true;
}

// Killer `slot` when it is among the quiet moves and its square has the
// attacker balance it had when it was stored; marked in the list.
bool takeKiller(const Position& pos, MoveOrderTables& tables, int ply, int slot, MovePicker& picker,
                Move& out) {
  const int side = pos.sideToMove;
  const Move killer = tables.killers[side][ply][slot];
  if (!usable(killer, picker) || tables.killerBalance[side][ply][slot] != balanceRow(pos, moveTo(killer)))
    return false;
  Move* quiets = tables.moveLists[ply] + picker.captureTotal;
  for (int i = 0; i < picker.quietCount; ++i) {
    if (quiets[i] == killer) {
      quiets[i] |= NoMoveMark;
      ++picker.quietIndex;
      out = killer;
      return true;
    }
  }
  return false;
}

void scoreQuietsByHistory(const Position& pos, MoveOrderTables& tables, int ply, const MovePicker& picker) {
  const int side = pos.sideToMove;
  const Move* quiets = tables.moveLists[ply] + picker.captureTotal;
  std::int32_t* scores = tables.moveScores[ply] + picker.captureTotal;
  const int count = picker.quietCount;
  const Move hashMove = picker.hashMove;
  for (int i = 0; i < count; ++i) {
    const Move m = quiets[i];
    scores[i] = !isNoMove(m) && m != hashMove
                    ? tables.history[side][balanceRow(pos, moveTo(m))][moveFrom(m)][moveTo(m)]
                    : 0;
  }
}

// The unmarked quiet move of highest positive history score (the first of
// equals); marked in the list. Marked moves and the hash move score 0, so
// the scores alone decide.
bool takeBestHistory(MoveOrderTables& tables, int ply, MovePicker& picker, Move& out) {
  Move* quiets = tables.moveLists[ply] + picker.captureTotal;
  std::int32_t* scores = tables.moveScores[ply] + picker.captureTotal;
  const int count = picker.quietCount;
  int bestIndex = -1;
  std::int32_t bestScore = 0;
  for (int i = 0; i < count; ++i) {
    if (scores[i] > bestScore) {
      bestScore = scores[i];
      bestIndex = i;
    }
  }
  if (bestIndex < 0) return false;
  out = quiets[bestIndex];
  quiets[bestIndex] |= NoMoveMark;
  scores[bestIndex] = 0;
  ++picker.quietIndex;
  return true;
}

// From here on quietIndex is the cursor of the pass in generation order.
void startRemainingQuiets(MovePicker& picker) {
  picker.stage = FullRemainingQuiets;
  picker.quietIndex = 0;
}

}  // namespace

bool nextMove(Position& pos, MoveOrderTables& tables, Move& moveOut, int ply, MovePicker& picker) {
  Move* list = tables.moveLists[ply];
  std::int32_t* scores = tables.moveScores[ply];
  for (;;) {
    switch (picker.stage) {
      // Full node
      case FullHash:
        if (takeHashMove(picker, FullGoodCaptures, moveOut)) return true;
        break;
      case FullGoodCaptures:
        picker.captureTotal = prepareCaptures(pos, list, scores, std::numeric_limits<int>::min());
        picker.goodCaptureCount = countAtLeast(scores, picker.captureTotal, GoodCaptureFloor);
        picker.captureIndex = 0;
        picker.stage = FullNextGoodCapture;
        break;
      case FullNextGoodCapture:
        if (nextInRange(list, picker.captureIndex, picker.goodCaptureCount, picker, moveOut)) return true;
        picker.quietCount = aiMoves(pos, list + picker.captureTotal);
        picker.quietIndex = 0;
        picker.stage = picker.quietCount > 0 ? FullKiller0 : FullBadCaptures;
        break;
      case FullKiller0:
        picker.stage = FullKiller1;
        if (takeKiller(pos, tables, ply, 0, picker, moveOut)) return true;
        break;
      case FullKiller1:
        if (picker.quietIndex >= picker.quietCount) {
          picker.stage = FullBadCaptures;
          break;
        }
        picker.stage = FullHistoryFirst;
        if (takeKiller(pos, tables, ply, 1, picker, moveOut)) return true;
        break;
      case FullHistoryFirst:
        if (picker.quietIndex >= picker.quietCount) {
          picker.stage = FullBadCaptures;
          break;
        }
        scoreQuietsByHistory(pos, tables, ply, picker);
        picker.stage = FullHistoryNext;
        if (takeBestHistory(tables, ply, picker, moveOut)) return true;
        startRemainingQuiets(picker);
        break;
      case FullHistoryNext:
        if (picker.quietIndex < HistoryPickLimit && takeBestHistory(tables, ply, picker, moveOut))
          return true;
        startRemainingQuiets(picker);
        break;
      case FullRemainingQuiets:
        if (nextInRange(list + picker.captureTotal, picker.quietIndex, picker.quietCount, picker, moveOut))
          return true;
        picker.stage = FullBadCaptures;
        break;
      case FullBadCaptures:
        if (nextInRange(list, picker.captureIndex, picker.captureTotal, picker, moveOut)) return true;
        picker.stage = PickerDone;
        break;

      // Shallow node
      case ShallowHash:
        if (takeHashMove(picker, ShallowCaptures, moveOut)) return true;
        break;
      case ShallowCaptures:
        picker.captureTotal = prepareCaptures(pos, list, scores, KeptCaptureFloor);
        picker.goodCaptureCount = countAtLeast(scores, picker.captureTotal, KeptCaptureFloor);
        picker.captureIndex = 0;
        picker.stage = ShallowNextCapture;
        break;
      case ShallowNextCapture:
        if (nextInRange(list, picker.captureIndex, picker.goodCaptureCount, picker, moveOut)) return true;
        picker.stage = ShallowChecks;
        break;
      case ShallowChecks:
        picker.quietCount = mateTries(pos, list + picker.captureTotal);
        picker.quietIndex = 0;
        picker.stage = ShallowNextCheck;
        break;
      case ShallowNextCheck:
        if (nextInRange(list + picker.captureTotal, picker.quietIndex, picker.quietCount, picker, moveOut))
          return true;
        picker.stage = PickerDone;
        break;

      // Quiescence node: the first call only prepares.
      case QuiescencePrepare:
        if (picker.quietIndex >= NoCaptureTestFloor && noCaptureReaches(pos, picker.quietIndex)) {
          picker.captureTotal = 0;
          picker.goodCaptureCount = 0;
        } else {
          picker.captureTotal = prepareCaptures(pos, list, scores, picker.quietIndex);
          picker.goodCaptureCount = countAtLeast(scores, picker.captureTotal, picker.quietIndex);
        }
        picker.captureIndex = 0;
        picker.stage = QuiescenceHash;
        moveOut = NoMoveMark;
        return true;
      case QuiescenceHash:
        if (takeHashMove(picker, QuiescenceCaptures, moveOut)) return true;
        break;
      case QuiescenceCaptures:
      case QuiescenceNextCapture:
        picker.stage = QuiescenceNextCapture;
        if (nextInRange(list, picker.captureIndex, picker.goodCaptureCount, picker, moveOut)) return true;
        picker.stage = PickerDone;
        break;

      // Node in check: the first call only generates.
      case EvasionPrepare: {
        picker.quietCount = checkEvasions(pos, list);
        prefetchChildren(pos, list, picker.quietCount);
        picker.captureTotal = 0;
        picker.captureIndex = 0;
        picker.stage = EvasionHash;
        moveOut = NoMoveMark;
        return true;
      }
      case EvasionHash:
        if (takeHashMove(picker, EvasionFirst, moveOut)) return true;
        break;
      case EvasionFirst:
      case EvasionNext:
        picker.stage = EvasionNext;
        if (nextInRange(list, picker.captureIndex, picker.quietCount, picker, moveOut)) return true;
        picker.stage = PickerDone;
        break;

      default: return false;
    }
  }
}

Move upcomingMove(const MoveOrderTables& tables, int ply, const MovePicker& picker) {
  if (picker.stage != FullRemainingQuiets && picker.stage != ShallowNextCheck) return NoMoveMark;
  // The pass in generation order looks ahead on a copy of its cursor.
  std::int32_t cursor = picker.quietIndex;
  Move next = NoMoveMark;
  nextInRange(tables.moveLists[ply] + picker.captureTotal, cursor, picker.quietCount, picker, next);
  return next;
}

void updateHistory(const Position& pos, MoveOrderTables& tables, Move m, int d, int ply) {
  if (ply < 0 || ply >= PickerPlies) return;
  const int side = pos.sideToMove;
  Move(&slots)[KillerSlots] = tables.killers[side][ply];
  std::int32_t(&balances)[KillerSlots] = tables.killerBalance[side][ply];
  const Square from = moveFrom(m), to = moveTo(m);
  const int row = balanceRow(pos, to);
  std::int32_t& counter = tables.history[side][row][from][to];
  const std::int32_t credit = d * d;
  counter = counter > HistoryCap - credit ? HistoryCap : counter + credit;
  if (m != slots[0]) {
    slots[1] = slots[0];
    balances[1] = balances[0];
    slots[0] = m;
    balances[0] = row;
  }
}

void ageHistory(MoveOrderTables& tables) {
  for (auto& side : tables.history)
    for (auto& row : side)
      for (auto& from : row)
        for (std::int32_t& counter : from) counter /= HistoryAgeDivisor;
}

// ---- Hash-move check ----------------------------------------------------------------

namespace {

constexpr Square WhiteKingStart = 32;  // e1
constexpr Square BlackKingStart = 39;  // e8
constexpr int CastlingStep = 16;       // the king moves two files

// As aiMoves produces castling: the right, the rook at home, the squares
// between empty, the king not in check and not crossing an attacked square.
bool castlingIsPseudoLegal(const Position& pos, Square from, Square to) {
  const int side = pos.sideToMove, opp = 1 - side;
  const Square king = side == White ? WhiteKingStart : BlackKingStart;
  if (from != king) return false;
  const bool shortSide = to > from;
  const int right =
      side == White ? (shortSide ? WhiteShort : WhiteLong) : (shortSide ? BlackShort : BlackLong);
  const Square rook = shortSide ? king + 24 : king - 32;
  if (!pos.castleRights[right] || pos.board[rook] != Rook || !((pos.colorBB[side] >> rook) & 1)) return false;
  if (pos.attackCount[opp][king] != 0) return false;
  const Bitboard occupied = pos.colorBB[White] | pos.colorBB[Black];
  const int step = shortSide ? 8 : -8;
  for (Square s = king + step; s != to + step; s += step)
    if (((occupied >> s) & 1) || pos.attackCount[opp][s] != 0) return false;
  return shortSide || ((occupied >> (king - 24)) & 1) == 0;
}

bool pawnMoveIsPseudoLegal(const Position& pos, Move m) {
  const int side = pos.sideToMove, opp = 1 - side;
  const Square from = moveFrom(m), to = moveTo(m);
  const Bitboard occupied = pos.colorBB[White] | pos.colorBB[Black];
  const int step = side == White ? 1 : -1;
  const int lastRank = side == White ? 7 : 0;
  const PieceType promotion = movePromotion(m);
  if ((rankOf(to) == lastRank) != (promotion != NoPiece)) return false;
  if (promotion != NoPiece && (promotion < Rook || promotion > Queen)) return false;
  if ((pawnAttacks[side][from] >> to) & 1) {
    if ((pos.colorBB[opp] >> to) & 1) return true;
    // En passant: the skipped square, with the enemy pawn beside it.
    const Square victim = to - step;
    return to == pos.epSquare && !((occupied >> to) & 1) && pos.board[victim] == Pawn &&
           ((pos.colorBB[opp] >> victim) & 1);
  }
  if (fileOf(to) != fileOf(from) || ((occupied >> to) & 1)) return false;
  if (to == from + step) return true;
  const int startRank = side == White ? 1 : 6;
  return rankOf(from) == startRank && to == from + 2 * step && !((occupied >> (from + step)) & 1);
}

}  // namespace

bool isPseudoLegalMove(const Position& pos, Move m) {
  if ((m & ~MoveBits) != 0 || m == NullMove) return false;
  const Square from = moveFrom(m), to = moveTo(m);
  const PieceType piece = movePieceType(m);
  const int side = pos.sideToMove;
  if (from > 63 || to > 63 || from == to || piece < Pawn || piece > King) return false;
  if (pos.board[from] != piece || !((pos.colorBB[side] >> from) & 1)) return false;
  if ((pos.colorBB[side] >> to) & 1) return false;
  if (piece == Pawn) return pawnMoveIsPseudoLegal(pos, m);
  if (movePromotion(m) != NoPiece) return false;
  if (piece == King && (to - from == CastlingStep || from - to == CastlingStep))
    return castlingIsPseudoLegal(pos, from, to);
  return (attacksFrom(pos, piece, from) >> to) & 1;
}
