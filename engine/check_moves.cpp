/*
 * Generates moves for two situations: non-capturing checks close to the enemy king, and replies
 * when the own king is in check. The evasion entry points work out the checkers and the enemy
 * lines through the own king's square once, then hand them to two helpers, one for captures and
 * one for blocks and king steps to empty squares. Pin and line tests lift a piece off the
 * position's bitboards and put it back, which is why the evasion functions need a modifiable
 * position. Each entry point finishes its list through endMoveList.
 */
#include "check_moves.h"

#include "bitboard.h"
#include "pawn_moves.h"

namespace {

// Targets of an own piece next to the enemy king: guarded by the king
// alone, and defended by some other own piece besides the mover.
Bitboard contactCheckSquares(const Position& pos, Bitboard candidates) {
  const Color side = pos.sideToMove;
  Bitboard result = 0;
  for (Bitboard b = candidates; b; b &= b - 1) {
    const Square to = lowestBit(b);
    // The mover accounts for one own attack, so a second means support. The single enemy attack is
    // the king's own, as the square is next to it.
    if (pos.attackCount[side][to] > 1 && pos.attackCount[1 - side][to] == 1) result |= squareMask[to];
  }
  return result;
}

// The number of bits decides what follows: a lone checker can be captured or blocked, while two
// leave king moves alone.
Bitboard checkersOf(const Position& pos) {
  const Color side = pos.sideToMove;
  return attacksTo(pos, pos.kingSquare[side]) & pos.colorBB[1 - side];
}

// Squares the enemy's sliders reach through s once the piece on s has left.
Bitboard linesThroughLifted(Position& pos, Square s) {
  const Color side = pos.sideToMove;
  const PieceType type = pos.board[s];
  // Lifting and restoring must stay paired, since callers go on using the same position.
  removeFromBitboards(pos, side, type, s);
  const Bitboard lines = blockedAttacks(pos, 1 - side, s);
  addToBitboards(pos, side, type, s);
  return lines;
}

// With the king on e1, an own knight on e4 and an enemy rook on e8, lifting the knight lets the
// rook's line reach e1, so the knight is pinned.
bool isPinned(Position& pos, Square s) {
  return (linesThroughLifted(pos, s) & squareMask[pos.kingSquare[pos.sideToMove]]) != 0;
}

constexpr PieceType PromotionOrder[4] = {Queen, Knight, Rook, Bishop};

}  // namespace

// The moves are candidates: nothing here tests whether one really mates.
int mateTries(const Position& pos, Move* list) {
  const Color side = pos.sideToMove;
  const Color enemy = 1 - side;
  const Square enemyKing = pos.kingSquare[enemy];
  const Bitboard own = pos.colorBB[side];
  const Bitboard empty = ~(own | pos.colorBB[enemy]);

  Bitboard knightSquares = 0;
  // Knight attacks are symmetric, so the squares attacked from the king's square are those a
  // knight checks from. The king cannot reach them, so no support is required, just the absence of
  // enemy attacks.
  for (Bitboard b = empty & knightAttacks[enemyKing]; b; b &= b - 1) {
    const Square to = lowestBit(b);
    if (pos.attackCount[enemy][to] == 0) knightSquares |= squareMask[to];
  }
  struct Kind {
    PieceType type;
    Bitboard squares;
  };
  // The rook's and the bishop's contact squares are the queen's on their lines.
  const Bitboard contact = contactCheckSquares(pos, empty & kingAttacks[enemyKing]);
  // The order of this table is the order of the moves in the list. With the enemy king on e8, rook
  // contact squares can be d8, f8 and e7, and bishop ones d7 and f7.
  const Kind kinds[4] = {
      {Queen, contact},
      {Rook, contact & orthoNeighbours[enemyKing]},
      {Knight, knightSquares},
      {Bishop, contact & diagNeighbours[enemyKing]},
  };

  Move* out = list;
  for (const Kind& kind : kinds) {
    if (kind.squares == 0) continue;
    for (Bitboard pieces = pos.pieceBB[kind.type] & own; pieces; pieces &= pieces - 1) {
      const Square from = lowestBit(pieces);
      out = movesFromSquare(out, from, attacksFrom(pos, kind.type, from) & kind.squares, kind.type);
    }
  }
  return endMoveList(list, static_cast<int>(out - list));
}

namespace {

// The two evasion generators, given the checkers and the enemy's lines
// through the lifted king; each returns the end of what it wrote.
Move* evasionCaptures(Position& pos, Move* out, Bitboard checkers, Bitboard kingLines) {
  const Color side = pos.sideToMove;
  const Color enemy = 1 - side;
  const Square king = pos.kingSquare[side];
  const Bitboard own = pos.colorBB[side];
  const Bitboard ownPawns = pos.pieceBB[Pawn] & own;

  // Clearing the lowest bit leaves zero exactly when one checker exists. In a double check this
  // whole block is skipped, as taking one checker would leave the other.
  if (checkers && !(checkers & (checkers - 1))) {
    const Square checker = lowestBit(checkers);

    // A pawn that has just stepped two squares into check can be taken en passant.
    if (pos.epSquare != NoSquare && checker == pos.epSquare + (side == White ? -1 : 1)) {
      // Adjacent ranks differ by one in square number, so the checker stands just behind the en
      // passant square. The enemy pawn's attacks from that square point back at the own pawns able
      // to capture there.
      for (Bitboard b = ownPawns & pawnAttacks[enemy][pos.epSquare]; b; b &= b - 1) {
        const Square from = lowestBit(b);
        if (!isPinned(pos, from)) *out++ = makeMove(from, pos.epSquare, Pawn);
      }
    }

    const Bitboard takers = attacksTo(pos, checker) & own;
    const bool promotes = (squareMask[checker] & (rankMask(0) | rankMask(7))) != 0;
    // On an end rank pawns are left out here, because their captures must be written as promotions
    // below.
    for (Bitboard b = promotes ? takers & ~ownPawns : takers; b; b &= b - 1) {
      const Square from = lowestBit(b);
      if (!isPinned(pos, from)) *out++ = makeMove(from, checker, pos.board[from]);
    }
    if (promotes) {
      for (Bitboard b = takers & ownPawns; b; b &= b - 1) {
        const Square from = lowestBit(b);
        if (isPinned(pos, from)) continue;
        // Writes four moves per pawn, queen first.
        for (PieceType promotion : PromotionOrder) *out++ = makeMove(from, checker, Pawn, promotion);
      }
    }
  }

  for (Bitboard b = kingAttacks[king] & pos.colorBB[enemy]; b; b &= b - 1) {
    const Square to = lowestBit(b);
    // A captured piece may be guarded through the king itself, which attackCount does not show
    // while the king stands in the line; kingLines covers that case.
    if (pos.attackCount[enemy][to] == 0 && !(kingLines & squareMask[to])) *out++ = makeMove(king, to, King);
  }
  return out;
}

Move* evasionOthers(Position& pos, Move* out, Bitboard checkers, Bitboard kingLines) {
  const Color side = pos.sideToMove;
  const Color enemy = 1 - side;
  const Square king = pos.kingSquare[side];
  const Bitboard own = pos.colorBB[side];
  const Bitboard empty = ~(own | pos.colorBB[enemy]);

  // Stays empty in a double check or when nothing lies between king and checker, and then king
  // steps are all that this function adds.
  Bitboard blocks = 0;
  if (checkers && !(checkers & (checkers - 1))) {
    const Square checker = lowestBit(checkers);
    // The checker's own square is removed since taking it belongs to evasionCaptures. King e1
    // against a rook on e4 leaves e2 and e3.
    blocks = pathTo[king][checker] & ~squareMask[checker];
  }

  if (blocks) {
    for (PieceType type : {Knight, Bishop, Rook, Queen}) {
      for (Bitboard pieces = pos.pieceBB[type] & own; pieces; pieces &= pieces - 1) {
        const Square from = lowestBit(pieces);
        out = movesFromSquare(out, from, attacksFrom(pos, type, from) & blocks, type);
      }
    }
    // Blocks on the last rank need a promotion piece, so they are generated separately, one pass
    // per piece. All queen promotions thus precede the knight ones, unlike the per-pawn order of
    // the captures.
    const Bitboard lastRank = lastRankMask(side);
    out = pawnMovesTo(pos, side, out, blocks & ~lastRank, NoPiece);
    if (blocks & lastRank) {
      for (PieceType promotion : PromotionOrder)
        out = pawnMovesTo(pos, side, out, blocks & lastRank, promotion);
    }
  }

  for (Bitboard b = kingAttacks[king] & empty; b; b &= b - 1) {
    const Square to = lowestBit(b);
    // With a rook on a1 checking a king on e1, f1 looks unattacked because the king shields it.
    // kingLines contains f1 and rules the step out.
    if (pos.attackCount[enemy][to] == 0 && !(kingLines & squareMask[to])) *out++ = makeMove(king, to, King);
  }
  return out;
}

}  // namespace

// Meant for a king in check; without a checker the list would hold just king captures.
int checkEvasionCaptures(Position& pos, Move* list) {
  const Bitboard checkers = checkersOf(pos);
  const Bitboard kingLines = linesThroughLifted(pos, pos.kingSquare[pos.sideToMove]);
  return endMoveList(list, static_cast<int>(evasionCaptures(pos, list, checkers, kingLines) - list));
}

// Shares no move with checkEvasionCaptures, since its targets are empty squares.
int checkEvasionOthers(Position& pos, Move* list) {
  const Bitboard checkers = checkersOf(pos);
  const Bitboard kingLines = linesThroughLifted(pos, pos.kingSquare[pos.sideToMove]);
  return endMoveList(list, static_cast<int>(evasionOthers(pos, list, checkers, kingLines) - list));
}

int checkEvasions(Position& pos, Move* list) {
  const Bitboard checkers = checkersOf(pos);
  const Bitboard kingLines = linesThroughLifted(pos, pos.kingSquare[pos.sideToMove]);
  // The second helper continues at the end of the first, so captures precede the other evasions
  // and the final difference counts both.
  Move* out = evasionCaptures(pos, list, checkers, kingLines);
  out = evasionOthers(pos, out, checkers, kingLines);
  return endMoveList(list, static_cast<int>(out - list));
}
