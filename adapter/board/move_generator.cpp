/*
 * Finds the moves of the side to move in two stages: a scan of the board lists what its pieces
 * could do, then filterLegal drops the moves that leave its king attacked. Each trial runs
 * applyMove, isAttacked and retractMove on the caller's own board, which therefore changes during
 * generation and is restored by the end. What the board alone could not give back is saved in the
 * move itself. All generators share one knight table, which the first constructor fills before a
 * knight move or an attack can be looked up.
 */
#include "board/move_generator.h"

#include <mutex>
#include <utility>

// Pseudo-legal moves per piece in the fixed order: pawns push, capture to the
// left then the right (or en passant), then the double push; steps and
// knights in the order of their offset tables; slides direction by direction;
// the king's steps, then castling king side, then queen side. genLegal makes
// and unmakes each move and fills a refused move's slot from the list's end.

namespace {

// The extra slot in each row leaves room for the end mark when all eight targets are on the board.
constexpr int MaxKnightTargets = 8;
// For each 0x88 index the on-board knight targets, ended by NoSquare.
int knightTargets[BoardSize][MaxKnightTargets + 1];
std::once_flag knightTableOnce;

// Empty is an enemy of neither side, so a scan for the mover's own pieces has to test for Empty as
// well.
bool isEnemy(int code, int side) { return side == 0 ? isBlackPiece(code) : isWhitePiece(code); }

int promotionRank(int side) { return side == 0 ? 7 : 0; }

// The promotion stays 0 here and is set by addPromotions on its copies; the saved fields keep
// their defaults until applyMove fills them.
BoardMove makeMove(int from, int to, int flags, int captured) {
  BoardMove move;
  move.from = from;
  move.to = to;
  move.flags = flags;
  move.captured = captured;
  return move;
}

// Gives the first match from a1 upward. Without that king the result is NoSquare (136), which lies
// beyond the 128 entries of the board and of the knight table, so callers must test for it before
// using it as an index.
int kingSquareOf(const BoardState& board, int side) {
  const int king = colouredPiece(WhiteKing, side);
  for (int square = 0; square < BoardSize; ++square)
    if (isOnBoard(square) && board.squares[square] == king) return square;
  return NoSquare;
}

// Where the rook of a castling starts and ends, from the king's target
// square; NoSquare twice for any other square.
std::pair<int, int> castlingRookSquares(int kingTo) {
  // A king going to g1 (6) brings the rook from h1 (7) to f1 (5). applyMove reads the pair in this
  // direction, retractMove the other way round.
  switch (kingTo) {
    case squareOf(2, 0): return {squareOf(0, 0), squareOf(3, 0)};
    case squareOf(6, 0): return {squareOf(7, 0), squareOf(5, 0)};
    case squareOf(2, 7): return {squareOf(0, 7), squareOf(3, 7)};
    case squareOf(6, 7): return {squareOf(7, 7), squareOf(5, 7)};
    default: return {NoSquare, NoSquare};
  }
}

}  // namespace

// call_once holds back a second thread until the table is complete; after that the table is only
// read, so it needs no lock.
MoveGenerator::MoveGenerator() {
  // Boards are used on the GUI and the engine reader threads at once.
  std::call_once(knightTableOnce, [this] { initKnightTable(); });
}

MoveGenerator::~MoveGenerator() = default;

void MoveGenerator::initKnightTable() {
  for (int square = 0; square < BoardSize; ++square) {
    int count = 0;
    // One test catches steps over the side edges and over both ends of the board: from a1 (0) a
    // step of 14 gives 14, which has the 8 bit set and is dropped, while 18 is c2 and stays.
    if (isOnBoard(square))
      for (int offset : KnightSteps)
        if (isOnBoard(square + offset)) knightTargets[square][count++] = square + offset;
    knightTargets[square][count] = NoSquare;
  }
}

// Turns one pawn move into four entries that differ only in the piece. It is stored as a coloured
// code because applyMove puts it on the board unchanged.
void MoveGenerator::addPromotions(const BoardState& board, MoveList& list, const BoardMove& move) {
  const int side = board.sideToMove;
  for (int type : {WhiteQueen, WhiteRook, WhiteBishop, WhiteKnight}) {
    BoardMove promotion = move;
    promotion.promotion = colouredPiece(type, side);
    list.add(promotion);
  }
}

void MoveGenerator::genPawnMoves(const BoardState& board, MoveList& list, int square) {
  const int side = board.sideToMove;
  const int forward = side == 0 ? 16 : -16;
  const int ahead = square + forward;
  // Captures land on the same rank as the push, so this one test serves both.
  const bool promoting = isOnBoard(ahead) && rankOf(ahead) == promotionRank(side);
  if (isOnBoard(ahead) && board.squares[ahead] == Empty) {
    if (promoting) addPromotions(board, list, makeMove(square, ahead, MovePawn | MovePromotion, Empty));
    else list.add(makeMove(square, ahead, MovePawn, Empty));
  }
  for (int sideStep : {-1, 1}) {
    // The board's gap between ranks stops a capture from wrapping round: for a white pawn on h4
    // (55), ahead is 71, and 72 has the 8 bit set.
    const int target = ahead + sideStep;
    if (!isOnBoard(target)) continue;
    const int code = board.squares[target];
    if (code != Empty && isEnemy(code, side)) {
      if (promoting)
        addPromotions(board, list, makeMove(square, target, MovePawn | MoveCapture | MovePromotion, code));
      else list.add(makeMove(square, target, MovePawn | MoveCapture, code));
    } else if (target == board.epSquare && code == Empty) {
      // The target square is empty, so the captured pawn's code is written in here; retractMove
      // needs it to put the pawn back.
      list.add(makeMove(square, target, MovePawn | MoveCapture | MoveEnPassant,
                        colouredPiece(WhitePawn, 1 - side)));
    }
  }
  const int startRank = side == 0 ? 1 : 6;
  // Two steps from the start rank stay on the board, so no isOnBoard test is needed. Both squares
  // must be empty, or the pawn would jump over a piece.
  if (rankOf(square) == startRank && board.squares[ahead] == Empty && board.squares[ahead + forward] == Empty)
    list.add(makeMove(square, ahead + forward, MovePawn | MoveDoublePush, Empty));
}

void MoveGenerator::genStepMoves(const BoardState& board, MoveList& list, int square, const int* offsets) {
  for (int i = 0; i < 8; ++i) {
    const int target = square + offsets[i];
    if (!isOnBoard(target)) continue;
    const int code = board.squares[target];
    if (code == Empty) list.add(makeMove(square, target, 0, Empty));
    else if (isEnemy(code, board.sideToMove)) list.add(makeMove(square, target, MoveCapture, code));
  }
}

void MoveGenerator::genSlideMoves(const BoardState& board, MoveList& list, int square,
                                  const int* directions) {
  for (int i = 0; i < 4; ++i) {
    // The ray runs over empty squares and ends at the first piece, which gives a capture if it is
    // an enemy and nothing if it is the mover's own.
    for (int target = square + directions[i]; isOnBoard(target); target += directions[i]) {
      const int code = board.squares[target];
      if (code == Empty) {
        list.add(makeMove(square, target, 0, Empty));
        continue;
      }
      if (isEnemy(code, board.sideToMove)) list.add(makeMove(square, target, MoveCapture, code));
      break;
    }
  }
}

void MoveGenerator::genKingMoves(const BoardState& board, MoveList& list, int square) {
  genStepMoves(board, list, square, KingSteps);
  const int side = board.sideToMove;
  const int kingSideRight = side == 0 ? CastleWhiteKing : CastleBlackKing;
  const int queenSideRight = side == 0 ? CastleWhiteQueen : CastleBlackQueen;
  // A set-up may claim rights without king and rook at home; such rights
  // give no move. Attacks are tested by the legality filter.
  const int homeRank = side == 0 ? 0 : 7;
  // Beyond this test the king stands on e1 (4) or e8 (116), so the squares up to three files away
  // can be read without a board test.
  if (square != squareOf(4, homeRank)) return;
  const int rook = colouredPiece(WhiteRook, side);
  if ((board.castlingRights & kingSideRight) && board.squares[squareOf(7, homeRank)] == rook &&
      board.squares[square + 1] == Empty && board.squares[square + 2] == Empty)
    list.add(makeMove(square, square + 2, MoveCastling, Empty));
  // The b-file square must be empty for the rook to pass, but it may be attacked: isLegalMove
  // tests only the king's origin, the square it crosses and its target.
  if ((board.castlingRights & queenSideRight) && board.squares[squareOf(0, homeRank)] == rook &&
      board.squares[square - 1] == Empty && board.squares[square - 2] == Empty &&
      board.squares[square - 3] == Empty)
    list.add(makeMove(square, square - 2, MoveCastling, Empty));
}

void MoveGenerator::genKnightMoves(const BoardState& board, MoveList& list, int square) {
  for (const int* target = knightTargets[square]; *target != NoSquare; ++target) {
    const int code = board.squares[*target];
    if (code == Empty) list.add(makeMove(square, *target, 0, Empty));
    else if (isEnemy(code, board.sideToMove)) list.add(makeMove(square, *target, MoveCapture, code));
  }
}

// A push to the last rank is listed along with the captures, as all four promotions; other pushes
// are left out.
void MoveGenerator::genPawnCaptures(const BoardState& board, MoveList& list, int square) {
  const int side = board.sideToMove;
  const int forward = side == 0 ? 16 : -16;
  const int ahead = square + forward;
  if (!isOnBoard(ahead)) return;
  const bool promoting = rankOf(ahead) == promotionRank(side);
  if (promoting && board.squares[ahead] == Empty)
    addPromotions(board, list, makeMove(square, ahead, MovePawn | MovePromotion, Empty));
  for (int sideStep : {-1, 1}) {
    const int target = ahead + sideStep;
    if (!isOnBoard(target)) continue;
    const int code = board.squares[target];
    if (code != Empty && isEnemy(code, side)) {
      if (promoting)
        addPromotions(board, list, makeMove(square, target, MovePawn | MoveCapture | MovePromotion, code));
      else list.add(makeMove(square, target, MovePawn | MoveCapture, code));
    } else if (target == board.epSquare && code == Empty) {
      list.add(makeMove(square, target, MovePawn | MoveCapture | MoveEnPassant,
                        colouredPiece(WhitePawn, 1 - side)));
    }
  }
}

void MoveGenerator::genStepCaptures(const BoardState& board, MoveList& list, int square, const int* offsets) {
  for (int i = 0; i < 8; ++i) {
    const int target = square + offsets[i];
    if (!isOnBoard(target)) continue;
    const int code = board.squares[target];
    if (code != Empty && isEnemy(code, board.sideToMove))
      list.add(makeMove(square, target, MoveCapture, code));
  }
}

void MoveGenerator::genSlideCaptures(const BoardState& board, MoveList& list, int square,
                                     const int* directions) {
  for (int i = 0; i < 4; ++i) {
    for (int target = square + directions[i]; isOnBoard(target); target += directions[i]) {
      const int code = board.squares[target];
      // Empty squares add no move here but are passed over to reach the first piece.
      if (code == Empty) continue;
      if (isEnemy(code, board.sideToMove)) list.add(makeMove(square, target, MoveCapture, code));
      break;
    }
  }
}

void MoveGenerator::genKnightCaptures(const BoardState& board, MoveList& list, int square) {
  for (const int* target = knightTargets[square]; *target != NoSquare; ++target) {
    const int code = board.squares[*target];
    if (code != Empty && isEnemy(code, board.sideToMove))
      list.add(makeMove(square, *target, MoveCapture, code));
  }
}

// Looks outward from the square along each kind of move and asks whether a matching piece of the
// given colour stands at the other end. What stands on the square itself is not read, so an empty
// square can be tested too. The square must be on the board, as it indexes the knight table
// directly.
bool MoveGenerator::isAttacked(const int* squares, int square, bool byBlack) const {
  const int side = byBlack ? 1 : 0;
  const int bishop = colouredPiece(WhiteBishop, side);
  const int rook = colouredPiece(WhiteRook, side);
  const int queen = colouredPiece(WhiteQueen, side);
  for (int direction : BishopDirections) {
    for (int target = square + direction; isOnBoard(target); target += direction) {
      const int code = squares[target];
      if (code == Empty) continue;
      if (code == bishop || code == queen) return true;
      // The first piece met screens whatever stands behind it.
      break;
    }
  }
  for (int direction : RookDirections) {
    for (int target = square + direction; isOnBoard(target); target += direction) {
      const int code = squares[target];
      if (code == Empty) continue;
      if (code == rook || code == queen) return true;
      break;
    }
  }
  const int knight = colouredPiece(WhiteKnight, side);
  for (const int* target = knightTargets[square]; *target != NoSquare; ++target)
    if (squares[*target] == knight) return true;
  const int king = colouredPiece(WhiteKing, side);
  // The enemy king counts as an attacker, which keeps the two kings from standing next to each
  // other.
  for (int step : KingSteps)
    if (isOnBoard(square + step) && squares[square + step] == king) return true;
  const int pawn = colouredPiece(WhitePawn, side);
  // The steps lead from the attacked square back to the pawn. For e4 (52), black pawns attack from
  // d5 (67) and f5 (69), white pawns from d3 (35) and f3 (37).
  const int pawnSteps[2] = {byBlack ? 15 : -17, byBlack ? 17 : -15};
  for (int step : pawnSteps)
    if (isOnBoard(square + step) && squares[square + step] == pawn) return true;
  return false;
}

bool MoveGenerator::inCheck(const BoardState& board, int side) const {
  const int king = kingSquareOf(board, side);
  // The last argument is the attacker's colour, so white's king is tested against black. A board
  // without that king is never in check.
  return king != NoSquare && isAttacked(board.squares, king, side == 0);
}

void MoveGenerator::genPseudoLegal(const BoardState& board, MoveList& list) {
  list.clear();
  for (int square = 0; square < BoardSize; ++square) {
    if (!isOnBoard(square)) continue;
    const int code = board.squares[square];
    if (code == Empty || isEnemy(code, board.sideToMove)) continue;
    switch (pieceTypeOf(code)) {
      case WhitePawn: genPawnMoves(board, list, square); break;
      case WhiteKnight: genKnightMoves(board, list, square); break;
      case WhiteBishop: genSlideMoves(board, list, square, BishopDirections); break;
      case WhiteRook: genSlideMoves(board, list, square, RookDirections); break;
      case WhiteQueen:
        genSlideMoves(board, list, square, BishopDirections);
        genSlideMoves(board, list, square, RookDirections);
        break;
      case WhiteKing: genKingMoves(board, list, square); break;
      default: break;
    }
  }
}

void MoveGenerator::genPseudoCaptures(const BoardState& board, MoveList& list) {
  list.clear();
  for (int square = 0; square < BoardSize; ++square) {
    if (!isOnBoard(square)) continue;
    const int code = board.squares[square];
    if (code == Empty || isEnemy(code, board.sideToMove)) continue;
    switch (pieceTypeOf(code)) {
      case WhitePawn: genPawnCaptures(board, list, square); break;
      case WhiteKnight: genKnightCaptures(board, list, square); break;
      case WhiteBishop: genSlideCaptures(board, list, square, BishopDirections); break;
      case WhiteRook: genSlideCaptures(board, list, square, RookDirections); break;
      case WhiteQueen:
        genSlideCaptures(board, list, square, BishopDirections);
        genSlideCaptures(board, list, square, RookDirections);
        break;
      // Castling takes nothing, so the king needs only its steps here.
      case WhiteKing: genStepCaptures(board, list, square, KingSteps); break;
      default: break;
    }
  }
}

// Tries the move on the board and takes it back, so the position is unchanged afterwards, but the
// saved fields of the move are overwritten. The move must already fit the piece's way of moving;
// only the king's exposure is tested.
bool MoveGenerator::isLegalMove(BoardState& board, BoardMove& move) {
  const int side = board.sideToMove;
  const bool byEnemy = side == 0;
  if (move.flags & MoveCastling) {
    // The square the king crosses: from e1 (4) to g1 (6) it is 5, to c1 (2) it is 3. This square
    // and the origin are tested before the move, the target by the common test after it.
    const int passed = (move.from > move.to ? move.from : move.to) - 1;
    if (isAttacked(board.squares, move.from, byEnemy) || isAttacked(board.squares, passed, byEnemy))
      return false;
  }
  // Must be read before applyMove empties the origin square.
  const int mover = board.squares[move.from];
  applyMove(board, move);
  // A king that has just moved stands on the target square, which saves the scan.
  const int king = pieceTypeOf(mover) == WhiteKing ? move.to : kingSquareOf(board, side);
  const bool legal = king == NoSquare || !isAttacked(board.squares, king, byEnemy);
  retractMove(board, move);
  return legal;
}

void MoveGenerator::filterLegal(BoardState& board, MoveList& list) {
  // Without a king nothing can be left in check, so the whole pseudo-legal list stands.
  if (kingSquareOf(board, board.sideToMove) == NoSquare) return;
  for (int i = 0; i < list.count; ++i)
    if (!isLegalMove(board, list.moves[i])) list.moves[i] = BoardMove();
  // The index stays put after a fill, since the move brought in from the end may be a refused one
  // too. With five moves and slots 1 and 4 refused, slot 1 first takes the empty slot 4, then slot
  // 3, leaving the old 0, 3, 2.
  for (int i = 0; i < list.count;) {
    if (list.moves[i].isEmpty()) {
      list.moves[i] = list.moves[list.count - 1];
      --list.count;
    } else {
      ++i;
    }
  }
}

void MoveGenerator::genLegal(BoardState& board, MoveList& list) {
  genPseudoLegal(board, list);
  filterLegal(board, list);
}

void MoveGenerator::genLegalCaptures(BoardState& board, MoveList& list) {
  genPseudoCaptures(board, list);
  filterLegal(board, list);
}

// Plays the move without testing it, so the flags must be those a generator set. The undo data
// goes into the move object, which must be kept for retractMove.
void MoveGenerator::applyMove(BoardState& board, BoardMove& move) {
  const int side = board.sideToMove;
  const int mover = board.squares[move.from];
  // 1. what unmake restores
  move.savedCastlingRights = board.castlingRights;
  move.savedEpSquare = board.epSquare;
  move.savedHalfmoveClock = board.halfmoveClock;
  // 2. the piece moves
  board.squares[move.to] = move.promotion != Empty ? move.promotion : mover;
  board.squares[move.from] = Empty;
  // 3. en passant takes the pawn behind the destination
  if (move.flags & MoveEnPassant) board.squares[side == 0 ? move.to - 16 : move.to + 16] = Empty;
  // 4. an en-passant square only when an enemy pawn can use it
  board.epSquare = NoSquare;
  if (move.flags & MoveDoublePush) {
    const int enemyPawn = colouredPiece(WhitePawn, 1 - side);
    const bool left = isOnBoard(move.to - 1) && board.squares[move.to - 1] == enemyPawn;
    const bool right = isOnBoard(move.to + 1) && board.squares[move.to + 1] == enemyPawn;
    // The mean of both squares is the one passed over: e2 (20) and e4 (52) give e3 (36).
    if (left || right) board.epSquare = (move.from + move.to) / 2;
  }
  // 5. castling moves the rook
  if (move.flags & MoveCastling) {
    const auto [rookFrom, rookTo] = castlingRookSquares(move.to);
    if (rookFrom != NoSquare) {
      board.squares[rookTo] = board.squares[rookFrom];
      board.squares[rookFrom] = Empty;
    }
  }
  // 6. halfmove counter
  board.halfmoveClock = (move.flags & (MoveCapture | MovePawn)) ? 0 : board.halfmoveClock + 1;
  // 7. castling rights
  if (mover == WhiteKing) board.castlingRights &= ~(CastleWhiteKing | CastleWhiteQueen);
  if (mover == BlackKing) board.castlingRights &= ~(CastleBlackKing | CastleBlackQueen);
  // A move from a corner takes the rook away and a move to a corner captures it, so both ends
  // count. A rook going from h1 to h8 ends the king-side rights of both colours.
  for (int square : {move.from, move.to}) {
    if (square == squareOf(0, 0)) board.castlingRights &= ~CastleWhiteQueen;
    if (square == squareOf(7, 0)) board.castlingRights &= ~CastleWhiteKing;
    if (square == squareOf(0, 7)) board.castlingRights &= ~CastleBlackQueen;
    if (square == squareOf(7, 7)) board.castlingRights &= ~CastleBlackKing;
  }
  // 8. the other side moves; a new move number after black's
  if (side == 1) ++board.fullmoveNumber;
  board.sideToMove = 1 - side;
}

// Reverses applyMove and needs the same move object while that move is still the last one played:
// the mover is read from the target square, and the side is worked out from the turn.
void MoveGenerator::retractMove(BoardState& board, const BoardMove& move) {
  const int side = 1 - board.sideToMove;  // the side that made the move
  const int moved = board.squares[move.to];
  // A promoted piece goes back as a pawn; its code on the target square no longer tells that it
  // was one.
  board.squares[move.from] = move.promotion != Empty ? colouredPiece(WhitePawn, side) : moved;
  if (move.flags & MoveEnPassant) {
    board.squares[move.to] = Empty;
    // The pawn returns behind the target, not on it: after a white capture on d6 (83) it goes back
    // to d5 (67).
    board.squares[side == 0 ? move.to - 16 : move.to + 16] = move.captured;
  } else {
    board.squares[move.to] = (move.flags & MoveCapture) ? move.captured : Empty;
  }
  if (move.flags & MoveCastling) {
    const auto [rookFrom, rookTo] = castlingRookSquares(move.to);
    if (rookFrom != NoSquare) {
      board.squares[rookFrom] = board.squares[rookTo];
      board.squares[rookTo] = Empty;
    }
  }
  // These three cannot be worked out from the position after the move, so they come from the saved
  // fields; the move number is simply counted back.
  board.castlingRights = move.savedCastlingRights;
  board.epSquare = move.savedEpSquare;
  board.halfmoveClock = move.savedHalfmoveClock;
  if (side == 1) --board.fullmoveNumber;
  board.sideToMove = side;
}

// The trial in isLegalMove has been taken back, so an accepted move is played again here, saving
// the same undo data. A refused move leaves the board as it was.
bool MoveGenerator::makeIfLegal(BoardState& board, BoardMove& move) {
  if (!isLegalMove(board, move)) return false;
  applyMove(board, move);
  return true;
}

// False covers both mate and stalemate; inCheck tells them apart. The board is not const because
// the trial moves are played on it.
bool hasLegalMove(BoardState& board) {
  MoveList legal;
  MoveGenerator generator;
  generator.genLegal(board, legal);
  return legal.count > 0;
}
