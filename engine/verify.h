// Checks of make and unmake against fresh computations, for the perft
// tool and the tests.
//
// The fresh values are computed the slow way, independently of the tables
// the engine uses: attack sets by walking rays over the square array, the
// rotated boards bit by bit, the key after a make from the squares and
// rights that changed. Every check returns an empty text when all is well,
// else a description of the first mismatch.
#pragma once

#include <string>
#include <vector>

#include "board.h"

// Every field make and unmake may touch, with the per-ply entries below ply.
struct PositionSnapshot {
  std::int32_t board[64];
  Bitboard colorBB[2];
  Bitboard occupiedRanks;
  Bitboard occupiedDiagA;
  Bitboard occupiedDiagB;
  Bitboard pieceBB[7];
  std::int32_t kingSquare[2];
  std::uint16_t attackCount[2][64];
  std::int32_t engineSide;
  std::int32_t sideToMove;
  std::uint8_t castleRights[4];
  std::int32_t epSquare;
  std::int32_t ply;
  std::int32_t ttAge;
  HashKey hashKey;
  std::int32_t material[2];
  std::int32_t pstScore;
  std::vector<Bitboard> fromAttacks;
  std::vector<Bitboard> gainedAttacks;
  std::vector<Move> moveHistory;
  std::vector<UndoRecord> undo;
  std::vector<std::int32_t> checkHistory;
  std::vector<std::int32_t> bestCapture;
};

void takeSnapshot(const Position& pos, PositionSnapshot& snapshot);

// Placement-derived fields: board against every bitboard, kingSquare,
// attackCount, material, castling rights against the home squares.
std::string checkPlacement(const Position& pos);

// pstScore against a fresh sum at the current phase.
std::string checkPstScore(const Position& pos);

// Whether every piece-square update make does for m happens at the phase
// the position has now (only then can pstScore stay equal to a fresh sum).
bool keepsPstPhase(const Position& pos, Move m);

// After pos made m from the position in before: the placement, ply, side,
// history and undo entries, castling rights (cleared only by king, rook or
// rook-square moves), the en-passant square, the key (the old key XOR the
// keys of what changed), the attack sets recorded for plain moves, and
// pstScore when comparePst is set.
std::string checkAfterMake(const PositionSnapshot& before, const Position& pos, Move m, bool comparePst);

// After makeNullMove: only the side, ply, history entry, attack sets of the
// ply, en-passant square and its key have changed.
std::string checkAfterNullMove(const PositionSnapshot& before, const Position& pos);

// After unmake: identical to the snapshot in every field below ply.
std::string checkAfterUnmake(const PositionSnapshot& before, const Position& pos);
