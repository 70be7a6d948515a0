// The engine's position record, the move word, set-up with hash keys, and
// make/unmake.
//
// A Position is one flat record without pointers: copying it byte for byte
// gives an independent position. Besides the placement it carries, for both
// colours, the number of pieces attacking every square; make keeps these
// counts up to date incrementally (including lines opened behind a moving
// piece and closed in front of its destination), while unmake simply copies
// the counts saved in the undo record back, so taking a move back costs no
// attack work at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Shared scalar types ------------------------------------------------

using Square = int;     // file * 8 + rank: a1 = 0, a2 = 1, ..., h8 = 63
using Color = int;      // 0 white, 1 black; the opponent of c is 1 - c
using PieceType = int;  // 0 empty, 1 pawn, 2 rook, 3 knight, 4 bishop, 5 queen, 6 king
using Bitboard = std::uint64_t;  // bit n = square n, each file one byte
using HashKey = std::uint64_t;
using Move = std::uint32_t;

constexpr Color White = 0;
constexpr Color Black = 1;

constexpr PieceType NoPiece = 0;
constexpr PieceType Pawn = 1;
constexpr PieceType Rook = 2;
constexpr PieceType Knight = 3;
constexpr PieceType Bishop = 4;
constexpr PieceType Queen = 5;
constexpr PieceType King = 6;
constexpr int PieceTypeCount = 7;

// The en-passant field's "none" value (it has its own hash key).
constexpr Square NoSquare = 65;
constexpr int EpKeyCount = 66;

// ---- Move word ------------------------------------------------------------
// bits 0-7 from, 8-15 to, 16-18 moving piece, 19-21 promotion piece,
// bit 23 the no-move mark (end of a list, empty killer slot).

constexpr Move NoMoveMark = 0x800000;
constexpr Move MoveBits = 0x3FFFFF;  // a move without its marks
constexpr Move NullMove = 0x73F3F;   // from = to = 63, piece code 7
constexpr Move WhiteShortCastle = 0x63020;  // e1-g1
constexpr Move WhiteLongCastle = 0x61020;   // e1-c1
constexpr Move BlackShortCastle = 0x63727;  // e8-g8
constexpr Move BlackLongCastle = 0x61727;   // e8-c8

constexpr Square moveFrom(Move m) { return static_cast<Square>(m & 0xFF); }
constexpr Square moveTo(Move m) { return static_cast<Square>((m >> 8) & 0xFF); }
constexpr PieceType movePieceType(Move m) { return static_cast<PieceType>((m >> 16) & 7); }
constexpr PieceType movePromotion(Move m) { return static_cast<PieceType>((m >> 19) & 7); }
constexpr bool isNoMove(Move m) { return (m & NoMoveMark) != 0; }
constexpr Move makeMove(Square from, Square to, PieceType piece, PieceType promotion = NoPiece) {
  return static_cast<Move>(from) | static_cast<Move>(to) << 8 | static_cast<Move>(piece) << 16 |
         static_cast<Move>(promotion) << 19;
}

constexpr int fileOf(Square s) { return s >> 3; }
constexpr int rankOf(Square s) { return s & 7; }
constexpr Square squareOf(int file, int rank) { return file * 8 + rank; }

// ---- Castling rights indices (order of castleRights and castleKeys) -------

constexpr int WhiteLong = 0;   // rook a1
constexpr int WhiteShort = 1;  // rook h1
constexpr int BlackLong = 2;   // rook a8
constexpr int BlackShort = 3;  // rook h8

// ---- The record ----------------------------------------------------------

// Per-ply arrays hold this many entries: the game's plies plus the deepest
// search ply must stay below it (see pliesLeft).
constexpr int MaxPly = 800;

// Saved by make before each move, copied back by unmake.
struct UndoRecord {
  std::int32_t pstScore;
  std::uint16_t attackCount[2][64];
  std::int32_t captured;  // type taken, 0 none (1 for en passant)
  std::uint8_t castleRights[4];
  std::int32_t epSquare;
  HashKey hashKey;
};

// Page-aligned: make and unmake move the attack counts 16 bytes at a time,
// and a block that straddles two pages costs several times a plain one (a
// position placed that way ran perft 10% slower). Aligned, the counts lie
// at the same place in the first page of every position. Only the start
// moves; the fields keep their order and offsets.
constexpr std::size_t PositionAlignment = 4096;

struct alignas(PositionAlignment) Position {
  // Placement in three forms; written by set-up and make/unmake, read everywhere.
  std::int32_t board[64];
  Bitboard colorBB[2];
  Bitboard occupiedRanks;  // transposed: each rank one byte
  Bitboard occupiedDiagA;  // packed a1-h8 diagonals
  Bitboard occupiedDiagB;  // packed a8-h1 diagonals
  Bitboard pieceBB[7];     // by type, both colours; slot 0 unused
  std::int32_t kingSquare[2];
  // Attackers of every square per colour; kept by make, restored by unmake.
  std::uint16_t attackCount[2][64];
  // Per ply, written by make with attack updating: what the moved piece
  // attacked from its origin, and what it newly attacks from its destination.
  Bitboard fromAttacks[MaxPly];
  Bitboard gainedAttacks[MaxPly];
  // Game state; set-up, make/unmake and the interpreter's setters write it.
  std::int32_t engineSide;
  std::int32_t sideToMove;
  std::uint8_t castleRights[4];
  std::int32_t epSquare;
  // History of the game and the search path below it.
  Move moveHistory[MaxPly];
  UndoRecord undo[MaxPly];
  // Per search node, written by the search and the move picker.
  std::int32_t checkHistory[MaxPly];
  std::int32_t bestCapture[MaxPly];
  std::int32_t ply;    // index of the next move; 1 after set-up
  std::int32_t ttAge;  // 0..7, transposition-table generation
  HashKey hashKey;
  // Incremental scores; make/unmake keep them, reCalcDevelop refreshes pstScore.
  std::int32_t material[2];
  std::int32_t pstScore;  // white's piece-square sum minus black's
};

// The game being played, and the copy each search and ponder works on (the
// main search thread's position, search.h).
extern Position gamePosition;
extern Position& searchPosition;

// The only way positions are duplicated: a plain whole-record copy.
inline void copy(Position& to, const Position& from) { to = from; }
inline void copyGameToSearch() { copy(searchPosition, gamePosition); }

inline constexpr int pieceValue[PieceTypeCount] = {0, 100, 500, 300, 325, 900, 0};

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
// The first four fields of a FEN record. Returns false, leaving the position
// untouched, when the placement does not describe exactly 64 squares, does
// not hold exactly one king per side, or has a pawn on the first or last
// rank. Castling rights whose king or rook is
// not on its home square are dropped, and so is an en-passant square that no
// double step of the last move can explain.
bool editBoard(Position& pos, std::string_view placement, std::string_view side,
               std::string_view castling, std::string_view ep);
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
Bitboard removePiece(Position& pos, Color c, PieceType type, Square s, bool withHash,
                     bool withAttacks);
Bitboard addPiece(Position& pos, Color c, PieceType type, Square s, bool withHash,
                  bool withAttacks);
void movePiece(Position& pos, Color c, PieceType type, Square from, Square to, bool withHash,
               bool withAttacks);
Bitboard replacePiece(Position& pos, Color victimColor, PieceType victimType, Color c,
                      PieceType type, Square s, bool withHash, bool withAttacks);
void clearCastleRight(Position& pos, int index);

// ---- Fresh computations (for checks and tools) --------------------------------

// Phase index of the piece-square tables: material total / 1024, capped at
// 7 (promotions can push the total past 8191).
constexpr int PhaseMaterialStep = 1024;
constexpr int MaxPstPhase = 7;
inline int pstPhase(const Position& pos) {
  // Material is never negative: the unsigned division is a shift.
  const int phase = static_cast<int>(static_cast<unsigned>(pos.material[White] + pos.material[Black]) /
                                     PhaseMaterialStep);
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
