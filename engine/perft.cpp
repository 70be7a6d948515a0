#include "perft.h"

#include <algorithm>
#include <vector>

#include "aimoves.h"
#include "bitboard.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "moves.h"
#include "notation.h"
#include "pawn_moves.h"
#include "validate.h"
#include "verify.h"

std::uint64_t perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  Move list[MoveListCapacity];
  const int count = moves(pos, list);
  if (depth == 1) return static_cast<std::uint64_t>(count);
  std::uint64_t nodes = 0;
  for (int i = 0; i < count; ++i) {
    changeBoard(pos, list[i]);
    nodes += perft(pos, depth - 1);
    unchangeBoard(pos);
  }
  return nodes;
}

namespace {

// Own pieces standing alone between their king and an enemy slider on the
// slider's kind of line, and for each the squares it may still go to: the
// line from the king (not included) to the slider (included).
struct Pins {
  Bitboard pinned = 0;
  Bitboard line[64];  // meaningful for pinned squares only
};

void findPins(const Position& pos, Color side, Pins& pins) {
  const Square king = pos.kingSquare[side];
  const Bitboard own = pos.colorBB[side];
  const Bitboard enemy = pos.colorBB[1 - side];
  const Bitboard occupied = own | enemy;
  const Bitboard straight = pos.pieceBB[Rook] | pos.pieceBB[Queen];
  const Bitboard diagonal = pos.pieceBB[Bishop] | pos.pieceBB[Queen];
  for (Bitboard sliders = enemy & (straight | diagonal); sliders; sliders &= sliders - 1) {
    const Square s = lowestBit(sliders);
    const int line = lineType[king][s];
    if (line == 0 || !(((line == 2 ? straight : diagonal) >> s) & 1)) continue;
    const Bitboard between = pathTo[king][s] & ~squareMask[s] & occupied;
    if (between == 0 || (between & (between - 1)) != 0 || (between & own) == 0) continue;
    pins.pinned |= between;
    pins.line[lowestBit(between)] = pathTo[king][s];
  }
}

// Is the generated move m legal? Not in check the generators already keep
// quiet king steps and castling off attacked squares; in check the evasion
// generators keep every king move safe. Pinned pieces must stay on their
// line; en passant is made and taken back.
bool legalWithoutMaking(Position& pos, Move m, const Pins& pins, bool inCheck) {
  const Color mover = pos.sideToMove, enemy = 1 - mover;
  const Square from = moveFrom(m), to = moveTo(m);
  if (to == pos.kingSquare[enemy]) return false;
  const PieceType piece = movePieceType(m);
  if (piece == King) return inCheck || pos.attackCount[enemy][to] == 0;
  if (piece == Pawn && to == pos.epSquare) {
    changeBoard(pos, m);
    const bool safe = pos.attackCount[enemy][pos.kingSquare[mover]] == 0;
    unchangeBoard(pos);
    return safe;
  }
  return ((pins.pinned >> from) & 1) == 0 || ((pins.line[from] >> to) & 1) != 0;
}

}  // namespace

int legalMovesUnmade(Position& pos, Move* list) {
  if (pliesLeft(pos) < 1) return endMoveList(list, 0);
  const Color mover = pos.sideToMove;
  const bool inCheck = pos.attackCount[1 - mover][pos.kingSquare[mover]] != 0;
  const int total = generatedMoves(pos, list);
  Pins pins;
  findPins(pos, mover, pins);
  int count = 0;
  for (int i = 0; i < total; ++i)
    if (legalWithoutMaking(pos, list[i], pins, inCheck)) list[count++] = list[i];
  return endMoveList(list, count);
}

namespace {

// Moves of the pawns of `pawns` (white's if white, else black's) onto the
// target squares, counted the way the generators produce them: single and
// double pushes onto empty squares, captures of the victims, four words
// for every move onto the last rank.
int pawnMoveCount(Color side, Bitboard pawns, Bitboard empty, Bitboard victims, Bitboard targets) {
  const Bitboard last = lastRankMask(side);
  pawns &= ~last;
  Bitboard single, doubled, lower, higher;
  if (side == White) {
    single = (pawns << 1) & empty;
    doubled = ((single & rankMask(2)) << 1) & empty;
    lower = (pawns >> 7) & victims;
    higher = (pawns << 9) & victims;
  } else {
    single = (pawns >> 1) & empty;
    doubled = ((single & rankMask(5)) >> 1) & empty;
    lower = (pawns >> 9) & victims;
    higher = (pawns << 7) & victims;
  }
  single &= targets;
  doubled &= targets;
  lower &= targets;
  higher &= targets;
  constexpr int PromotionPieces = 4;
  return popCount(single & ~last) + PromotionPieces * popCount(single & last) + popCount(doubled) +
         popCount(lower & ~last) + PromotionPieces * popCount(lower & last) + popCount(higher & ~last) +
         PromotionPieces * popCount(higher & last);
}

// Castling as aiMoves offers it (the side is not in check).
int castlingCount(const Position& pos) {
  const Color side = pos.sideToMove, enemy = 1 - side;
  const int rank = side == White ? 0 : 7;
  const auto free = [&](int file) { return pos.board[squareOf(file, rank)] == NoPiece; };
  const auto safe = [&](int file) { return free(file) && pos.attackCount[enemy][squareOf(file, rank)] == 0; };
  int count = 0;
  if (pos.castleRights[side == White ? WhiteShort : BlackShort] && safe(5) && safe(6)) ++count;
  if (pos.castleRights[side == White ? WhiteLong : BlackLong] && safe(3) && safe(2) && free(1)) ++count;
  return count;
}

// The number of legal moves, counted on the bitboards without a move list
// where the side is not in check; in check, and for en passant, as
// legalMovesUnmade decides.
int legalMoveCount(Position& pos) {
  const Color side = pos.sideToMove, enemy = 1 - side;
  const Square king = pos.kingSquare[side];
  if (pos.attackCount[enemy][king] != 0 || pliesLeft(pos) < 1) {
    Move list[MoveListCapacity];
    return legalMovesUnmade(pos, list);
  }
  Pins pins;
  findPins(pos, side, pins);
  const Bitboard own = pos.colorBB[side];
  const Bitboard empty = ~(own | pos.colorBB[enemy]);
  // Taking the king itself is no move (a set-up may offer it).
  const Bitboard targets = ~own & ~squareMask[pos.kingSquare[enemy]];
  int count = 0;
  for (PieceType type : {Bishop, Rook, Queen, Knight}) {
    for (Bitboard pieces = pos.pieceBB[type] & own; pieces; pieces &= pieces - 1) {
      const Square from = lowestBit(pieces);
      Bitboard to = attacksFrom(pos, type, from) & targets;
      if ((pins.pinned >> from) & 1) to &= pins.line[from];
      count += popCount(to);
    }
  }
  const Bitboard pawns = pos.pieceBB[Pawn] & own;
  const Bitboard victims = pos.colorBB[enemy] & targets;
  count += pawnMoveCount(side, pawns & ~pins.pinned, empty, victims, ~Bitboard{0});
  for (Bitboard pinned = pawns & pins.pinned; pinned; pinned &= pinned - 1) {
    const Square from = lowestBit(pinned);
    count += pawnMoveCount(side, squareMask[from], empty, victims, pins.line[from]);
  }
  if (pos.epSquare != NoSquare) {
    for (Bitboard capturers = pawnAttacks[enemy][pos.epSquare] & pawns; capturers;
         capturers &= capturers - 1) {
      const Move m = makeMove(lowestBit(capturers), pos.epSquare, Pawn);
      count += legalWithoutMaking(pos, m, pins, false);
    }
  }
  for (Bitboard to = kingAttacks[king] & targets; to; to &= to - 1)
    count += pos.attackCount[enemy][lowestBit(to)] == 0;
  return count + castlingCount(pos);
}

}  // namespace

std::uint64_t perftBulk(Position& pos, int depth) {
  if (depth <= 0) return 1;
  if (depth == 1) return static_cast<std::uint64_t>(legalMoveCount(pos));
  Move list[MoveListCapacity];
  const int count = legalMovesUnmade(pos, list);
  std::uint64_t nodes = 0;
  for (int i = 0; i < count; ++i) {
    changeBoard(pos, list[i]);
    nodes += perftBulk(pos, depth - 1);
    unchangeBoard(pos);
  }
  return nodes;
}

namespace {

// What the checked walk carries along: one snapshot per depth, the move
// path for the report, and the first mismatch.
struct CheckedWalk {
  Position& pos;
  std::vector<PositionSnapshot> snapshots;
  std::vector<Move> path;
  std::string failure;
};

void fail(CheckedWalk& walk, const std::string& problem) {
  if (!walk.failure.empty()) return;
  std::string path;
  for (Move m : walk.path) {
    char text[8];
    DBMoveToRawAlgebraicMove(m, text);
    path += path.empty() ? "" : " ";
    path += text;
  }
  walk.failure = problem + " (path: " + (path.empty() ? "root" : path) + ")";
}

void fail(CheckedWalk& walk, Move m, const std::string& problem) {
  walk.path.push_back(m);
  fail(walk, problem);
  walk.path.pop_back();
}

bool sameSet(std::vector<Move> a, std::vector<Move> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

bool isCastling(Move m) {
  return movePieceType(m) == King && (moveTo(m) == moveFrom(m) + 16 || moveTo(m) + 16 == moveFrom(m));
}

bool isCaptureOrPromotion(const Position& pos, Move m) {
  return pos.board[moveTo(m)] != NoPiece || movePromotion(m) != NoPiece ||
         (movePieceType(m) == Pawn && moveTo(m) == pos.epSquare);
}

void checkNullMove(CheckedWalk& walk, PositionSnapshot& before) {
  takeSnapshot(walk.pos, before);
  makeNullMove(walk.pos);
  if (std::string problem = checkAfterNullMove(before, walk.pos); !problem.empty())
    fail(walk, NullMove, problem);
  unmakeNullMove(walk.pos);
  if (std::string problem = checkAfterUnmake(before, walk.pos); !problem.empty())
    fail(walk, NullMove, "after unmake: " + problem);
}

// The legal evasions from the two evasion generators are all the legal moves.
void checkEvasions(CheckedWalk& walk, const std::vector<Move>& legalMoves) {
  Position& pos = walk.pos;
  Move evasions[MoveListCapacity];
  int count = checkEvasionCaptures(pos, evasions);
  count += checkEvasionOthers(pos, evasions + count);
  std::vector<Move> legalEvasions;
  const Color mover = pos.sideToMove;
  for (int i = 0; i < count; ++i) {
    if (moveTo(evasions[i]) == pos.kingSquare[1 - mover]) continue;
    changeBoard(pos, evasions[i]);
    if (!isInCheck(pos, mover)) legalEvasions.push_back(evasions[i]);
    unchangeBoard(pos);
  }
  if (!sameSet(legalEvasions, legalMoves)) fail(walk, "the evasion generators miss or add legal moves");
}

// Every safe check is a quiet move that attacks the enemy king.
void checkMateTries(CheckedWalk& walk, const Move* quiets, int quietCount) {
  Position& pos = walk.pos;
  Move tries[MoveListCapacity];
  const int count = mateTries(pos, tries);
  const Color enemy = 1 - pos.sideToMove;
  for (int i = 0; i < count; ++i) {
    if (std::find(quiets, quiets + quietCount, tries[i]) == quiets + quietCount) {
      fail(walk, tries[i], "mateTries produced a move aiMoves does not");
      return;
    }
    changeBoard(pos, tries[i]);
    const bool checks = isInCheck(pos, enemy);
    unchangeBoard(pos);
    if (!checks) {
      fail(walk, tries[i], "mateTries produced a move that does not check");
      return;
    }
  }
}

std::uint64_t checkedWalk(CheckedWalk& walk, int depth, bool pstComparable) {
  if (depth <= 0) return 1;
  Position& pos = walk.pos;
  Move generated[MoveListCapacity];
  const int captures = captureMoves(pos, generated);
  const int total = captures + aiMoves(pos, generated + captures);
  Move legal[MoveListCapacity];
  const int legalCount = moves(pos, legal);

  const Color mover = pos.sideToMove;
  const bool inCheck = isInCheck(pos, mover);
  std::vector<Move> legalFound;
  std::uint64_t nodes = 0;
  PositionSnapshot& before = walk.snapshots[static_cast<std::size_t>(depth - 1)];
  for (int i = 0; i < total && walk.failure.empty(); ++i) {
    const Move m = generated[i];
    const bool quiet = i >= captures;
    if (quiet == isCaptureOrPromotion(pos, m)) {
      fail(walk, m, quiet ? "aiMoves produced a capture or promotion" : "captureMoves produced a quiet move");
      break;
    }
    if (inCheck && isCastling(m)) continue;
    // Taking the king (only after a set-up with the side not to move in
    // check) is never made: the search refutes the position before it.
    if (moveTo(m) == pos.kingSquare[1 - mover]) continue;
    takeSnapshot(pos, before);
    const bool comparePst = pstComparable && keepsPstPhase(pos, m);
    changeBoard(pos, m);
    walk.path.push_back(m);
    if (std::string problem = checkAfterMake(before, pos, m, comparePst); !problem.empty()) {
      fail(walk, problem);
      walk.path.pop_back();
      unchangeBoard(pos);
      break;
    }
    if (!isInCheck(pos, mover)) {
      legalFound.push_back(m);
      nodes += checkedWalk(walk, depth - 1, comparePst);
    }
    walk.path.pop_back();
    unchangeBoard(pos);
    if (std::string problem = checkAfterUnmake(before, pos); !problem.empty())
      fail(walk, m, "after unmake: " + problem);
  }
  if (!walk.failure.empty()) return nodes;
  checkNullMove(walk, before);
  if (!walk.failure.empty()) return nodes;

  if (!sameSet(legalFound, std::vector<Move>(legal, legal + legalCount))) {
    fail(walk, "moves() differs from the legal generated moves");
    return nodes;
  }
  if (inCheck) checkEvasions(walk, legalFound);
  else checkMateTries(walk, generated + captures, total - captures);
  return nodes;
}

}  // namespace

std::uint64_t perftVerified(Position& pos, int depth, std::string& failure) {
  failure.clear();
  if (std::string problem = checkPlacement(pos); !problem.empty()) {
    failure = "at the root: " + problem;
    return 0;
  }
  if (std::string problem = checkPstScore(pos); !problem.empty()) {
    failure = "at the root: " + problem;
    return 0;
  }
  CheckedWalk walk{pos, std::vector<PositionSnapshot>(static_cast<std::size_t>(std::max(depth, 0))), {}, {}};
  const std::uint64_t nodes = checkedWalk(walk, depth, true);
  failure = walk.failure;
  return nodes;
}
