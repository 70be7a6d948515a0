// The engine's position record, the move word and the scalar types that
// every unit shares.
//
// A Position is one flat record without pointers: copying it byte for byte
// gives an independent position. Besides the placement it carries, for both
// colours, the number of pieces attacking every square; make keeps these
// counts up to date incrementally (including lines opened behind a moving
// piece and closed in front of its destination), while unmake simply copies
// the counts saved in the undo record back, so taking a move back costs no
// attack work at all. Set-up and make/unmake are in board.h; the attack
// tables (bitboard.h) need only the record.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Shared scalar types ------------------------------------------------

using Square = int;              // file * 8 + rank: a1 = 0, a2 = 1, ..., h8 = 63
using Color = int;               // 0 white, 1 black; the opponent of c is 1 - c
using PieceType = int;           // 0 empty, 1 pawn, 2 rook, 3 knight, 4 bishop, 5 queen, 6 king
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
constexpr Move MoveBits = 0x3FFFFF;         // a move without its marks
constexpr Move NullMove = 0x73F3F;          // from = to = 63, piece code 7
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
  // The counters of the set-up FEN: plies since the last capture or pawn
  // move before ply 1, and the move number at ply 1. Written by set-up, read
  // by the rule draws.
  std::int32_t setupHalfmoveClock;
  std::int32_t setupMoveNumber;
  // Plies of the game before ply 1, as the move number tells them; read by
  // learning through gamePly (board.h).
  std::int32_t pliesBeforeSetUp;
};

// The only way positions are duplicated: a plain whole-record copy.
inline void copy(Position& to, const Position& from) { to = from; }

inline constexpr int pieceValue[PieceTypeCount] = {0, 100, 500, 300, 325, 900, 0};
