// Set-up of a position with its hash keys, and make/unmake. The record
// itself, the move word and the shared scalar types are in position.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "position.h"

// The game being played. Each search and ponder works on a copy of it, the
// main search thread's position (mainSearch.position, search.h).
extern Position gamePosition;

// ---- Hash keys (drawn from a fixed seed before main runs) -------------------

// One set for all threads, never written after start-up: the keys of a
// position are the same in every run.
extern HashKey pieceKeys[2][PieceTypeCount][64];
extern HashKey epKeys[EpKeyCount];
extern HashKey castleKeys[4];

// The program-wide random source: a 32-bit linear congruential generator
// giving 15-bit draws. The keys are drawn from the same generator started
// at a fixed seed, but from a copy of their own; a new game reseeds this
// one from the clock for every other user.
void seedRandom(std::uint32_t seed);
int drawRandom();

// ---- Set-up ----------------------------------------------------------------
// Each changes the position it is given and nothing else: what else a new
// game starts afresh (the search's history, the learning horizon, the move
// clock) is resetGameRecords' work (game_start.h).

// Initial position, white to move, engine playing black.
void resetBoard(Position& pos);
// The fields of a FEN record: placement, side, castling, en passant, and
// the half-move clock and move number (absent: 0 and 1). Returns false, leaving the position
// untouched, when the placement does not describe exactly 64 squares, does
// not hold exactly one king per side, or has a pawn on the first or last
// rank. Castling rights whose king or rook is
// not on its home square are dropped, and so is an en-passant square that no
// double step of the last move can explain.
bool editBoard(Position& pos, std::string_view placement, std::string_view side, std::string_view castling,
               std::string_view ep, std::string_view halfmoveClock = "", std::string_view moveNumber = "");
// Sets colorBB and rebuilds the three rotated occupancy boards.
void editBitboards(Position& pos, Bitboard white, Bitboard black);
// Sets the position's root key from its placement (freshRootKey).
void initHash(Position& pos);

// ---- Interpreter setters -----------------------------------------------------

// Sets the side to move; a real change clears the en-passant square.
void setColorOnMove(Position& pos, Color c);
// ttAge steps after a move played in the game (7 wraps to 0) and after a
// take-back (0 wraps to 7).
void advanceTtAge(Position& pos);
void retreatTtAge(Position& pos);

// Per-ply entries of the search.
inline void setCheckHistory(Position& pos, int inCheck) { pos.checkHistory[pos.ply] = inCheck; }
inline void setBestCapture(Position& pos, int value) { pos.bestCapture[pos.ply] = value; }

// Room left in the per-ply arrays; a caller that is about to make moves
// (a game move, a search to some depth) must keep this above zero.
inline int pliesLeft(const Position& pos) { return MaxPly - pos.ply; }

// The ply of the game, counted from its first move also after a set-up in
// the middle of it.
inline int gamePly(const Position& pos) { return pos.ply + pos.pliesBeforeSetUp; }

// ---- Make and unmake -----------------------------------------------------------

// Plays m (pseudo-legal) for the side to move, with hash and attack updating.
void changeBoard(Position& pos, Move m);
// Takes back moveHistory[ply - 1].
void unchangeBoard(Position& pos);

// For lists that make and take back one move after another. changeBoard
// right after a move made from this same position at this ply was taken
// back: unmake copied the attack counts, rights, en-passant square, score
// and key out of the ply's undo record, so the record holds them already
// and make does not save them again. Returns the colours whose attack
// counts the move changed (countsOf bits); handed to unchangeBoard for
// the same move, only those are copied back, the others being equal to
// the record's copy still.
constexpr int countsOf(Color c) { return 1 << c; }
constexpr int AllCounts = countsOf(White) | countsOf(Black);
int changeBoardAgain(Position& pos, Move m);
void unchangeBoard(Position& pos, int changedCounts);
void makeNullMove(Position& pos);
void unmakeNullMove(Position& pos);
// pstScore from scratch at the current phase; after game moves only.
void reCalcDevelop(Position& pos);

// Primitives of make/unmake. withHash XORs piece keys in and out of hashKey;
// withAttacks maintains attackCount and pstScore and returns attack sets.
// board and material are always maintained.
Bitboard addAttacks(Position& pos, Color c, PieceType type, Square s);
Bitboard removePiece(Position& pos, Color c, PieceType type, Square s, bool withHash, bool withAttacks);
Bitboard addPiece(Position& pos, Color c, PieceType type, Square s, bool withHash, bool withAttacks);
void movePiece(Position& pos, Color c, PieceType type, Square from, Square to, bool withHash,
               bool withAttacks);
Bitboard replacePiece(Position& pos, Color victimColor, PieceType victimType, Color c, PieceType type,
                      Square s, bool withHash, bool withAttacks);
void clearCastleRight(Position& pos, int index);

// ---- Fresh computations (for checks and tools) --------------------------------

// Phase index of the piece-square tables: material total / 1024, capped at
// 7 (promotions can push the total past 8191).
constexpr int PhaseMaterialStep = 1024;
constexpr int MaxPstPhase = 7;
inline int pstPhase(const Position& pos) {
  // Material is never negative: the unsigned division is a shift.
  const int phase =
      static_cast<int>(static_cast<unsigned>(pos.material[White] + pos.material[Black]) / PhaseMaterialStep);
  return phase > MaxPstPhase ? MaxPstPhase : phase;
}
// Attack counts computed from the placement alone.
void freshAttackCounts(const Position& pos, std::uint16_t counts[2][64]);
// pstScore summed from the placement at the current phase.
int freshPstScore(const Position& pos);
// The set-up key of the placement: sum of piece keys, XOR all castling keys.
HashKey freshRootKey(const Position& pos);
// Checks every invariant of the placement-derived fields (board against all
// bitboards, kingSquare, attackCount, material, rights in 0/1, epSquare in
// range). Returns an empty text when consistent, else the first mismatch.
std::string findInconsistency(const Position& pos);
