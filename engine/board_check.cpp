// Fresh computations of the placement-derived fields, for set-up and for
// checking the incremental ones (perft --verify, tests).
#include <cstdio>
#include <cstring>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"

namespace {

// freshPstScore indexes pstTable directly with the result of pstPhase, whose cap is MaxPstPhase,
// so the cap has to be the last phase that has a table.
static_assert(MaxPstPhase == PhaseCount - 1, "one piece-square table per phase");

// Squares run file by file, so 33 is file 4, rank 1 and gives "e2". A value off the board is
// printed as a plain number.
std::string squareName(Square s) {
  if (s < 0 || s >= 64) return std::to_string(s);
  return std::string{static_cast<char>('a' + fileOf(s)), static_cast<char>('1' + rankOf(s))};
}

// The arguments come expected first, but the text prints the actual value first.
std::string mismatch(const char* field, long long expected, long long actual) {
  char text[128];
  std::snprintf(text, sizeof text, "%s is %lld, expected %lld", field, actual, expected);
  return text;
}

}  // namespace

// King attacks are added to what attacksTo finds. Attackers of both colours are gathered in one
// set and split by colorBB, so a piece also counts on squares held by its own side, as in the
// incremental counts.
void freshAttackCounts(const Position& pos, std::uint16_t counts[2][64]) {
  const Bitboard kings = pos.pieceBB[King];
  for (Square s = 0; s < 64; ++s) {
    const Bitboard attackers = (kingAttacks[s] & kings) | attacksTo(pos, s);
    for (Color c : {White, Black})
      counts[c][s] = static_cast<std::uint16_t>(popCount(attackers & pos.colorBB[c]));
  }
}

// Every piece is scored at the one phase of the current total. The incremental score takes each
// term at the phase of its own step, so the two can differ once material has changed phase;
// findInconsistency therefore leaves pstScore out.
int freshPstScore(const Position& pos) {
  const int phase = pstPhase(pos);
  int score = 0;
  for (Square s = 0; s < 64; ++s) {
    const PieceType type = pos.board[s];
    if (type == NoPiece) continue;
    if (pos.colorBB[White] & squareMask[s]) score += pstTable[phase][White][type][s];
    else score -= pstTable[phase][Black][type][s];
  }
  return score;
}

// Piece keys are added here but XORed in and out by make, so after moves hashKey need not equal
// this value for the same placement. All four castling keys go in whatever the rights are.
HashKey freshRootKey(const Position& pos) {
  HashKey key = 0;
  for (Square s = 0; s < 64; ++s) {
    const PieceType type = pos.board[s];
    if (type == NoPiece) continue;
    const Color c = (pos.colorBB[White] & squareMask[s]) ? White : Black;
    key += pieceKeys[c][type][s];
  }
  for (HashKey castle : castleKeys) key ^= castle;
  return key;
}

std::string findInconsistency(const Position& pos) {
  if (pos.colorBB[White] & pos.colorBB[Black]) return "colorBB entries overlap";
  Bitboard pieces = 0;
  for (PieceType type = Pawn; type <= King; ++type) {
    if (pieces & pos.pieceBB[type]) return "pieceBB entries overlap at type " + std::to_string(type);
    pieces |= pos.pieceBB[type];
  }
  if (pos.pieceBB[NoPiece] != 0) return "pieceBB[0] is not empty";
  const Bitboard occupied = occupiedSquares(pos);
  if (pieces != occupied) return "pieceBB union differs from colorBB union";

  Bitboard ranks = 0, diagA = 0, diagB = 0;
  int material[2] = {0, 0};
  int kings[2] = {0, 0};
  for (Square s = 0; s < 64; ++s) {
    const PieceType type = pos.board[s];
    const bool onBitboards = (occupied & squareMask[s]) != 0;
    // This range test must precede the look-ups in pieceBB and pieceValue, which use type as an
    // index.
    if (type < NoPiece || type > King) return "board[" + squareName(s) + "] holds " + std::to_string(type);
    if ((type != NoPiece) != onBitboards) return "board and bitboards disagree on " + squareName(s);
    if (type == NoPiece) continue;
    // The type sets were shown to be disjoint above, so membership here also rules out every other
    // type.
    if (!(pos.pieceBB[type] & squareMask[s])) return "pieceBB lacks the piece on " + squareName(s);
    const Color c = (pos.colorBB[White] & squareMask[s]) ? White : Black;
    material[c] += pieceValue[type];
    if (type == King) {
      ++kings[c];
      // A second king of one colour already fails here, since kingSquare can match only one of
      // them.
      if (pos.kingSquare[c] != s)
        return mismatch(c == White ? "kingSquare[white]" : "kingSquare[black]", s, pos.kingSquare[c]);
    }
    ranks |= rankLayoutMask[s];
    diagA |= diagALayoutMask[s];
    diagB |= diagBLayoutMask[s];
  }
  if (ranks != pos.occupiedRanks) return "occupiedRanks differs from the placement";
  if (diagA != pos.occupiedDiagA) return "occupiedDiagA differs from the placement";
  if (diagB != pos.occupiedDiagB) return "occupiedDiagB differs from the placement";
  if (kings[White] != 1 || kings[Black] != 1) return "a side has no king or more than one";
  if (material[White] != pos.material[White])
    return mismatch("material[white]", material[White], pos.material[White]);
  if (material[Black] != pos.material[Black])
    return mismatch("material[black]", material[Black], pos.material[Black]);

  std::uint16_t counts[2][64];
  freshAttackCounts(pos, counts);
  for (Color c : {White, Black}) {
    for (Square s = 0; s < 64; ++s) {
      if (counts[c][s] != pos.attackCount[c][s]) {
        const std::string field =
            std::string("attackCount[") + (c == White ? "white" : "black") + "][" + squareName(s) + "]";
        return mismatch(field.c_str(), counts[c][s], pos.attackCount[c][s]);
      }
    }
  }
  for (int right = 0; right < 4; ++right) {
    if (pos.castleRights[right] > 1) return mismatch("castleRights entry", 1, pos.castleRights[right]);
  }
  // NoSquare lies outside 0 to 63 and needs its own exemption.
  if (pos.epSquare != NoSquare && (pos.epSquare < 0 || pos.epSquare >= 64))
    return mismatch("epSquare", NoSquare, pos.epSquare);
  if (pos.sideToMove != White && pos.sideToMove != Black) return mismatch("sideToMove", 0, pos.sideToMove);
  // The message names the lower bound 1 even when ply is too high.
  if (pos.ply < 1 || pos.ply >= MaxPly) return mismatch("ply", 1, pos.ply);
  return {};
}
