#include "notation.h"

#include <cctype>
#include <cstring>

#include "moves.h"
#include "validate.h"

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

constexpr int Open = -1;  // a rank or file the text leaves open

// What a SAN text asks for; the legal moves are matched against it.
struct SanText {
  int toFile;
  int toRank;  // Open in the short pawn capture that names only files (ed)
  int fromFile = Open;
  int fromRank = Open;
  PieceType piece = Pawn;
  PieceType promotion = NoPiece;
  bool push = false;  // a pawn push: the first pawn move of its file to the square
};

// The SAN syntax alone, read from the end of the text backwards; false
// when the text cannot be SAN in any position.
struct SanMarks {
  bool capture = false;      // an x before the target square
  bool pieceLetter = false;  // the text names the moving piece
};

bool readSanSyntax(const char* text, SanText& san, SanMarks& marks) {
  int end = static_cast<int>(std::strlen(text));
  while (end > 0 && (text[end - 1] == '+' || text[end - 1] == '#')) --end;
  if (end == 0) return false;

  if (end >= 2 && text[end - 2] == '=') {
    san.promotion = charToPiece(text[end - 1]);
    if (san.promotion == NoPiece) return false;
    end -= 2;
    if (end == 0) return false;
  }

  san.toRank = Open;
  const char last = text[end - 1];
  if (std::isdigit(static_cast<unsigned char>(last))) {
    if (!isRankDigit(last)) return false;
    san.toRank = last - '1';
    --end;
    if (end == 0) return false;
  }
  if (!isFileLetter(text[end - 1])) return false;
  san.toFile = text[end - 1] - 'a';
  --end;

  if (end == 0) {
    if (san.toRank == Open) return false;
    san.push = true;
    return true;
  }

  if (text[end - 1] == 'x' || text[end - 1] == 'X') {
    if (san.toRank == Open) return false;
    marks.capture = true;
    --end;
    if (end == 0) return false;
  }

  if (end > 0 && isRankDigit(text[end - 1])) san.fromRank = text[--end] - '1';
  if (end > 0 && isFileLetter(text[end - 1])) san.fromFile = text[--end] - 'a';

  if (end == 1) {
    san.piece = charToPiece(text[0]);
    marks.pieceLetter = true;
    if (san.piece == NoPiece || san.toRank == Open) return false;
  } else if (end > 1) {
    return false;
  }
  return true;
}

// SAN against the position: a push needs an empty square, a capture a
// piece to take or the en-passant square (a pawn's, named without a
// letter); false when the text is rejected without looking at the moves.
bool readSanText(const Position& pos, const char* text, SanText& san) {
  SanMarks marks;
  if (!readSanSyntax(text, san, marks)) return false;
  if (san.push) return pos.board[squareOf(san.toFile, san.toRank)] == NoPiece;
  if (marks.capture) {
    const Square to = squareOf(san.toFile, san.toRank);
    if (pos.board[to] == NoPiece && (to != pos.epSquare || marks.pieceLetter)) return false;
  }
  return true;
}

bool matchesSan(const SanText& san, Move m) {
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  if (san.push) {
    // A push stays on its file: onto the en-passant square only a capture
    // from the next file gets, and "d6" must not be read as exd6.
    return to == squareOf(san.toFile, san.toRank) && fileOf(from) == san.toFile && movePieceType(m) == Pawn &&
           movePromotion(m) == san.promotion;
  }
  if (fileOf(to) != san.toFile || (san.toRank != Open && rankOf(to) != san.toRank)) return false;
  if ((san.fromRank != Open && rankOf(from) != san.fromRank) ||
      (san.fromFile != Open && fileOf(from) != san.fromFile))
    return false;
  return movePromotion(m) == san.promotion && movePieceType(m) == san.piece;
}

// The move among the given ones that the SAN text names: for a push the
// first that matches, otherwise the only one. keep, when given, is asked
// about each matching move and a move it refuses does not count.
template <typename Keep>
Move matchSan(const SanText& san, const Move* list, int count, Keep keep) {
  Move found = Rejected;
  for (int i = 0; i < count; ++i) {
    const Move m = list[i];
    if (!matchesSan(san, m) || !keep(m)) continue;
    if (san.push) return m;
    if (found != Rejected) return Rejected;  // ambiguous
    found = m;
  }
  return found;
}

// The null, castling and coordinate forms, built without looking at the
// moves; a word with the no-move mark when the text has none of them.
Move readFixedForm(const Position& pos, const char* text) {
  if (startsWith(text, "null")) return NullMove;
  const bool whiteToMove = pos.sideToMove == White;
  if (isLongCastlingText(pos, text)) return whiteToMove ? WhiteLongCastle : BlackLongCastle;
  if (isShortCastlingText(pos, text)) return whiteToMove ? WhiteShortCastle : BlackShortCastle;
  return readCoordinateMove(pos, text);
}

}  // namespace

PieceType charToPiece(char letter) {
  switch (letter) {
    case 'P':
    case 'p': return Pawn;
    case 'R':
    case 'r': return Rook;
    case 'N':
    case 'n': return Knight;
    case 'B':
    case 'b': return Bishop;
    case 'Q':
    case 'q': return Queen;
    case 'K':
    case 'k': return King;
    default: return NoPiece;
  }
}

bool hasMoveShape(const char* text) {
  if (startsWith(text, "null") || startsWith(text, "0-0") || startsWith(text, "o-o") ||
      startsWith(text, "O-O"))
    return true;
  if (isFileLetter(text[0]) && isRankDigit(text[1]) && isFileLetter(text[2]) && isRankDigit(text[3]))
    return true;
  SanText san;
  SanMarks marks;
  return readSanSyntax(text, san, marks);
}

Move algebraicMoveToDBMove(Position& pos, const char* text) {
  const Move fixed = readFixedForm(pos, text);
  if (!isNoMove(fixed)) return fixed;
  SanText san;
  if (!readSanText(pos, text, san)) return Rejected;
  Move list[MoveListCapacity];
  const int count = moves(pos, list);
  return matchSan(san, list, count, [](Move) { return true; });
}

Move readLegalMove(Position& pos, const char* text) {
  if (pliesLeft(pos) < 1) return Rejected;  // the legal list is empty
  const Move fixed = readFixedForm(pos, text);
  SanText san;
  if (isNoMove(fixed) && !readSanText(pos, text, san)) return Rejected;

  Move list[MoveListCapacity];
  const int count = candidateMoves(pos, list);
  const bool inCheck = isInCheck(pos, pos.sideToMove);
  const auto keep = [&pos, inCheck](Move m) { return keepsCandidate(pos, m, inCheck); };
  if (isNoMove(fixed)) return matchSan(san, list, count, keep);
  for (int i = 0; i < count; ++i) {
    if (list[i] == fixed && keep(fixed)) return fixed;
  }
  return Rejected;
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
