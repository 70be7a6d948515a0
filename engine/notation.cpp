#include "notation.h"

#include <cctype>
#include <cstring>

#include "moves.h"

namespace {

constexpr Move Rejected = NoMoveMark;

constexpr Square E1 = 32;
constexpr Square E8 = 39;

bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The first four characters, compared without regard to letter case.
bool startsWithSquares(const char* text, const char* squares) {
  for (int i = 0; i < 4; ++i) {
    if (text[i] == '\0' || std::tolower(static_cast<unsigned char>(text[i])) != squares[i]) return false;
  }
  return true;
}

bool kingOn(const Position& pos, Square s) { return pos.board[s] == King; }

bool isLongCastlingText(const Position& pos, const char* text) {
  return startsWith(text, "0-0-0") || startsWith(text, "o-o-o") || startsWith(text, "O-O-O") ||
         (startsWithSquares(text, "e1c1") && kingOn(pos, E1)) ||
         (startsWithSquares(text, "e8c8") && kingOn(pos, E8));
}

bool isShortCastlingText(const Position& pos, const char* text) {
  return startsWith(text, "0-0") || startsWith(text, "o-o") || startsWith(text, "O-O") ||
         (startsWithSquares(text, "e1g1") && kingOn(pos, E1)) ||
         (startsWithSquares(text, "e8g8") && kingOn(pos, E8));
}

Square squareFromText(const char* text) { return squareOf(text[0] - 'a', text[1] - '1'); }

// Coordinate form; Rejected when the text does not have its shape.
Move readCoordinateMove(const Position& pos, const char* text) {
  if (!isFileLetter(text[0]) || !isRankDigit(text[1]) || !isFileLetter(text[2]) || !isRankDigit(text[3]))
    return Rejected;
  PieceType promotion = NoPiece;
  if (std::isalpha(static_cast<unsigned char>(text[4]))) {
    promotion = charToPiece(text[4]);
    if (promotion == NoPiece) return Rejected;
  } else if (text[4] == '=') {
    promotion = charToPiece(text[5]);
    if (promotion == NoPiece) return Rejected;
  }
  const Square from = squareFromText(text);
  return makeMove(from, squareFromText(text + 2), pos.board[from], promotion);
}

// SAN, read from the end of the text backwards.
Move readSanMove(Position& pos, const char* text) {
  int end = static_cast<int>(std::strlen(text));
  while (end > 0 && (text[end - 1] == '+' || text[end - 1] == '#')) --end;
  if (end == 0) return Rejected;

  PieceType promotion = NoPiece;
  if (end >= 2 && text[end - 2] == '=') {
    promotion = charToPiece(text[end - 1]);
    if (promotion == NoPiece) return Rejected;
    end -= 2;
    if (end == 0) return Rejected;
  }

  constexpr int Open = -1;
  int toRank = Open;
  const char last = text[end - 1];
  if (std::isdigit(static_cast<unsigned char>(last))) {
    if (!isRankDigit(last)) return Rejected;
    toRank = last - '1';
    --end;
    if (end == 0) return Rejected;
  }
  if (!isFileLetter(text[end - 1])) return Rejected;
  const int toFile = text[end - 1] - 'a';
  --end;

  Move list[MoveListCapacity];
  const int count = moves(pos, list);

  if (end == 0) {  // a pawn push
    if (toRank == Open) return Rejected;
    const Square to = squareOf(toFile, toRank);
    if (pos.board[to] != NoPiece) return Rejected;
    // A push stays on its file: onto the en-passant square only a capture
    // from the next file gets, and "d6" must not be read as exd6.
    for (int i = 0; i < count; ++i) {
      const Move m = list[i];
      if (moveTo(m) == to && fileOf(moveFrom(m)) == toFile && movePieceType(m) == Pawn &&
          movePromotion(m) == promotion)
        return m;
    }
    return Rejected;
  }

  bool enPassant = false;
  if (text[end - 1] == 'x' || text[end - 1] == 'X') {
    if (toRank == Open) return Rejected;
    const Square to = squareOf(toFile, toRank);
    if (pos.board[to] == NoPiece) {
      if (to != pos.epSquare) return Rejected;
      enPassant = true;
    }
    --end;
    if (end == 0) return Rejected;
  }

  int fromRank = Open;
  int fromFile = Open;
  if (end > 0 && isRankDigit(text[end - 1])) fromRank = text[--end] - '1';
  if (end > 0 && isFileLetter(text[end - 1])) fromFile = text[--end] - 'a';

  PieceType piece = Pawn;
  if (end == 1) {
    piece = charToPiece(text[0]);
    if (piece == NoPiece || toRank == Open || enPassant) return Rejected;
  } else if (end > 1) {
    return Rejected;
  }

  Move found = Rejected;
  for (int i = 0; i < count; ++i) {
    const Move m = list[i];
    const Square from = moveFrom(m);
    const Square to = moveTo(m);
    if (fileOf(to) != toFile || (toRank != Open && rankOf(to) != toRank)) continue;
    if ((fromRank != Open && rankOf(from) != fromRank) || (fromFile != Open && fileOf(from) != fromFile)) continue;
    if (movePromotion(m) != promotion || movePieceType(m) != piece) continue;
    if (found != Rejected) return Rejected;  // ambiguous
    found = m;
  }
  return found;
}

}  // namespace

PieceType charToPiece(char letter) {
  switch (letter) {
    case 'P': case 'p': return Pawn;
    case 'R': case 'r': return Rook;
    case 'N': case 'n': return Knight;
    case 'B': case 'b': return Bishop;
    case 'Q': case 'q': return Queen;
    case 'K': case 'k': return King;
    default: return NoPiece;
  }
}

Move algebraicMoveToDBMove(Position& pos, const char* text) {
  if (startsWith(text, "null")) return NullMove;
  const bool whiteToMove = pos.sideToMove == White;
  if (isLongCastlingText(pos, text)) return whiteToMove ? WhiteLongCastle : BlackLongCastle;
  if (isShortCastlingText(pos, text)) return whiteToMove ? WhiteShortCastle : BlackShortCastle;
  const Move coordinate = readCoordinateMove(pos, text);
  if (!isNoMove(coordinate)) return coordinate;
  return readSanMove(pos, text);
}

void DBMoveToRawAlgebraicMove(Move m, char* buffer) {
  if (m == NullMove) {
    std::strcpy(buffer, "null");
    return;
  }
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  char* out = buffer;
  *out++ = static_cast<char>('a' + fileOf(from));
  *out++ = static_cast<char>('1' + rankOf(from));
  *out++ = static_cast<char>('a' + fileOf(to));
  *out++ = static_cast<char>('1' + rankOf(to));
  static constexpr char PromotionLetters[] = "\0\0RNBQ";
  const PieceType promotion = movePromotion(m);
  if (promotion >= Rook && promotion <= Queen) *out++ = PromotionLetters[promotion];
  *out = '\0';
}
