#pragma once
// The adapter's board record on an 0x88 mailbox (index = rank * 16 + file,
// a1 = 0, h8 = 119; an index with a bit of 0x88 set is off the board), the
// move record and the move list.

#include <cstddef>

inline constexpr int BoardSize = 128;
inline constexpr int NoSquare = 136;  // 0x88: no square
inline constexpr int MaxListedMoves = 255;

// Piece codes; black = white + 6.
enum PieceCode {
  Empty = 0,
  WhitePawn = 1,
  WhiteKnight = 2,
  WhiteBishop = 3,
  WhiteRook = 4,
  WhiteQueen = 5,
  WhiteKing = 6,
  BlackPawn = 7,
  BlackKnight = 8,
  BlackBishop = 9,
  BlackRook = 10,
  BlackQueen = 11,
  BlackKing = 12,
};
inline constexpr int BlackOffset = 6;

// Castling rights bits.
inline constexpr int CastleWhiteKing = 1;
inline constexpr int CastleWhiteQueen = 2;
inline constexpr int CastleBlackKing = 4;
inline constexpr int CastleBlackQueen = 8;

// FEN counters beyond any game's are held here.
inline constexpr int MaxFenCounter = 9999;

// Move flags.
inline constexpr int MoveCapture = 1;
inline constexpr int MoveEnPassant = 2;
inline constexpr int MoveCastling = 4;
inline constexpr int MovePawn = 8;
inline constexpr int MoveDoublePush = 16;
inline constexpr int MovePromotion = 32;

// Move status.
inline constexpr int MoveValid = 0;
inline constexpr int MoveNoText = 1;
inline constexpr int MoveNotUnique = 2;

inline constexpr bool isOnBoard(int index) { return index >= 0 && (index & 0x88) == 0; }
inline constexpr int squareOf(int file, int rank) { return rank * 16 + file; }
inline constexpr int fileOf(int index) { return index & 7; }
inline constexpr int rankOf(int index) { return index >> 4; }
inline constexpr bool isBlackPiece(int code) { return code > BlackOffset; }
inline constexpr bool isWhitePiece(int code) { return code >= 1 && code <= BlackOffset; }
inline constexpr int pieceTypeOf(int code) { return code > BlackOffset ? code - BlackOffset : code; }
inline constexpr int colouredPiece(int type, int side) { return side == 0 ? type : type + BlackOffset; }

class BoardState {
 public:
  BoardState();
  virtual ~BoardState();
  // 0 equal; else 1 squares differ, 2 castling rights, 3 en-passant square,
  // 4 side to move (in that order; the halfmove counter is not compared).
  virtual int compare(const BoardState& other) const;
  virtual void copyFrom(const BoardState& other);
  // Empty board, no rights, no en-passant square, white to move.
  virtual void clear();
  virtual void setSquare(int index, int code);

  int squares[BoardSize];
  int castlingRights;
  int epSquare;
  int sideToMove;  // 0 white, 1 black
  int halfmoveClock;
  int fullmoveNumber;  // 1 at the start, up after each black move
};

// The FEN's counters (half-move clock and move number) agree.
inline bool sameCounters(const BoardState& a, const BoardState& b) {
  return a.halfmoveClock == b.halfmoveClock && a.fullmoveNumber == b.fullmoveNumber;
}

class BoardMove {
 public:
  virtual ~BoardMove() = default;

  // A move whose from and to squares are equal is no move.
  bool isEmpty() const { return from == to; }
  bool sameMove(const BoardMove& other) const {
    return from == other.from && to == other.to && promotion == other.promotion;
  }

  int from = 0;
  int to = 0;
  int flags = 0;
  int promotion = 0;            // coloured code, 0 none
  int captured = 0;             // coloured code
  int savedCastlingRights = 0;  // saved by applyMove, restored by retractMove
  int savedEpSquare = NoSquare;
  int savedHalfmoveClock = 0;
  int status = MoveValid;
};

class MoveList {
 public:
  // Additions beyond MaxListedMoves are dropped.
  void add(const BoardMove& move) {
    if (count < MaxListedMoves) moves[count++] = move;
  }
  void clear() { count = 0; }

  BoardMove moves[MaxListedMoves];
  int count = 0;
};
