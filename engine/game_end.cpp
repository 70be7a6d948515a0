#include "game_end.h"

#include "bitboard.h"
#include "clock.h"
#include "game_flags.h"
#include "notation.h"
#include "output.h"
#include "validate.h"

namespace {

constexpr int RepetitionsForDraw = 2;  // two earlier occurrences: the third on the board
constexpr int FiftyMovePlies = 100;

bool isIrreversible(const Position& pos, int ply) {
  return pos.undo[ply].captured != 0 || movePieceType(pos.moveHistory[ply]) == Pawn;
}

}  // namespace

void reportResult(int result) {
  switch (result) {
    case WhiteMates: output("1-0 {White Mates}\n"); break;
    case BlackMates: output("0-1 {Black Mates}\n"); break;
    case WhiteResigns: output("0-1 {White Resigns}\n"); break;
    case BlackResigns: output("1-0 {Black Resigns}\n"); break;
    case RuleDraw: output("1/2-1/2 {Draw}\n"); break;
    default: break;
  }
}

int pliesSinceIrreversible(const Position& pos) {
  int q = pos.ply - 1;
  while (q >= 1 && !isIrreversible(pos, q)) --q;
  // none since set-up: the set-up's own count goes on
  if (q < 1) return pos.ply - 1 + pos.setupHalfmoveClock;
  return pos.ply - 1 - q;
}

bool fiftyMoveCountIsZero(const Position& pos) {
  return pos.ply <= 1 ? pos.setupHalfmoveClock == 0 : isIrreversible(pos, pos.ply - 1);
}

int countRepetitions(const Position& pos, int enough) {
  // The position k plies back is the one before the move at ply - k; its
  // key is in that move's undo record.
  int found = 0;
  for (int k = 1; pos.ply - k >= 1; ++k) {
    int q = pos.ply - k;
    if (isIrreversible(pos, q)) break;
    if (k >= 4 && k % 2 == 0 && pos.undo[q].hashKey == pos.hashKey && ++found >= enough) break;
  }
  return found;
}

int isNotRepDraw(const Position& pos) {
  if (countRepetitions(pos, RepetitionsForDraw) >= RepetitionsForDraw) return 1;
  return pliesSinceIrreversible(pos) >= FiftyMovePlies ? 1 : 0;
}

bool recordHasRoom(const Position& pos) { return pliesLeft(pos) > SearchPlyReserve; }

void giveMove(Move move) {
  char text[8];
  DBMoveToRawAlgebraicMove(move, text);
  output("move %s\n", text);
  // A mate on the hundredth quiet ply is a mate, not a draw.
  if (!isNotRepDraw(gamePosition) || isCheckmate(gamePosition)) return;
  if (gameFlags.icsMode && !gameFlags.analyzeMode) {
    output("offer draw \n");
    output("move %s\n", text);
  } else {
    reportResult(RuleDraw);
    gameFlags.gameInProgress = 0;
  }
}

void checkForMate(Position& pos) {
  if (gameFlags.analyzeMode || gameFlags.forceMode) return;
  if (!isCheckmate(pos)) return;
  gameFlags.forceMode = 1;
  reportResult(pos.sideToMove == Black ? WhiteMates : BlackMates);
  gameFlags.gameInProgress = 0;
}

int playMove(Position& pos, Move move, int announce) {
  if (!recordHasRoom(pos) || !isLegal(pos, move)) return -1;
  changeBoard(pos, move);
  reCalcDevelop(pos);
  if (announce == 1) giveMove(move);
  checkForMate(pos);
  setLastMoveNow();
  advanceTtAge(pos);
  return 0;
}

int unplayMove(Position& pos) {
  if (pos.ply <= 1) return -1;
  // Unmake gives the move back to the side not on move: after a side change
  // by white or black that is not its mover, whose pieces it would recolour.
  const Color mover = 1 - pos.sideToMove;
  if ((pos.colorBB[mover] & squareMask[moveTo(pos.moveHistory[pos.ply - 1])]) == 0) return -1;
  unchangeBoard(pos);
  reCalcDevelop(pos);
  setLastMoveNow();
  retreatTtAge(pos);
  return 0;
}
