#include "order_moves.h"

#include <algorithm>

#include "bitboard.h"
#include "evaluate.h"

std::int32_t history[2][BalanceRows][64][64];
Move killers[2][KillerPlies][KillerSlots];
std::int32_t killerBalance[2][KillerPlies][KillerSlots];

void initializeHistory() {
  std::fill(&history[0][0][0][0], &history[0][0][0][0] + sizeof(history) / sizeof(history[0][0][0][0]), 0);
  for (auto& side : killers)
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

// The slider of the right kind that stands behind `vacated` as seen from
// `to`, and now reaches `to` through the vacated square.
Bitboard xrayAttackers(const Position& pos, Square to, Square vacated) {
  const Bitboard behind = beyond[to][vacated];
  switch (lineType[vacated][to]) {
    case 2:
      return rookAttacksFrom(pos, vacated) & behind & (pos.pieceBB[Rook] | pos.pieceBB[Queen]);
    case 4:
      return bishopAttacksFrom(pos, vacated) & behind & (pos.pieceBB[Bishop] | pos.pieceBB[Queen]);
    default:
      return 0;
  }
}

}  // namespace

int captureGain(const Position& pos, Color side, Move m) {
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const PieceType mover = movePieceType(m);
  const PieceType victim = pos.board[to];
  const Color opponent = 1 - side;
  const int phase = pstPhase(pos);
  const auto pst = [&](Color c, PieceType type, Square s) { return int{pstTable[phase][c][type][s]}; };

  int gain[MaxExchangeLength];
  gain[0] = pieceValue[victim] + pst(opponent, victim, to) + pst(side, mover, to) - pst(side, mover, from);
  int valueOnTo = pieceValue[mover] + pst(side, mover, to);
  Bitboard attackers = (attacksTo(pos, to) & ~squareMask[from]) | xrayAttackers(pos, to, from);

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
    valueOnTo = pieceValue[type] + pst(c, type, to);
    attackers = (attackers & ~squareMask[sq]) | xrayAttackers(pos, to, sq);
    c = 1 - c;
  }

  // Whoever would make capture n may decline it.
  for (int n = last; n >= 1; --n)
    gain[n - 1] = (n & 1) ? std::min(gain[n - 1], gain[n]) : std::max(gain[n - 1], gain[n]);
  return gain[0];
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

int sortCaptures(const Position& pos, Move* list, int* scores, int count) {
  for (int i = 0; i < count; ++i) scores[i] = captureOrderScore(pos, list[i]);
  // Insertion sort: stable, and the lists are short.
  for (int i = 1; i < count; ++i) {
    const Move move = list[i];
    const int score = scores[i];
    int j = i;
    for (; j > 0 && scores[j - 1] < score; --j) {
      list[j] = list[j - 1];
      scores[j] = scores[j - 1];
    }
    list[j] = move;
    scores[j] = score;
  }
  return count > 0 ? scores[0] : 0;
}
