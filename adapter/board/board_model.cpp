#include "board/board_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr const char* WhitePieceLetters = " PNBRQK";  // by piece type
// Letters that name the moving piece in front of a move; a lowercase b is the
// b-file.
constexpr const char* MovingPieceLetters = "NBRQKnrqk";

bool isSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool isFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
bool isPieceLetter(char c) {
  return c != '\0' && std::strchr("BKNQR", std::toupper(static_cast<unsigned char>(c)));
}

int pieceTypeOfLetter(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'P': return WhitePawn;
    case 'N': return WhiteKnight;
    case 'B': return WhiteBishop;
    case 'R': return WhiteRook;
    case 'Q': return WhiteQueen;
    case 'K': return WhiteKing;
    default: return Empty;
  }
}

char letterOfPiece(int code) {
  const char letter = WhitePieceLetters[pieceTypeOf(code)];
  return isBlackPiece(code) ? static_cast<char>(std::tolower(letter)) : letter;
}

// Keeps the characters a move text can be read from.
std::string cleanMoveText(const std::string& text) {
  std::string s = text;
  // A zero that goes on a number (the move number 100. of a variation) is
  // no castling letter.
  bool inNumber = false;
  for (char& c : s) {
    if (c == '0' && inNumber) continue;
    inNumber = c >= '1' && c <= '9';
    if (c == '0' || c == 'o') c = 'O';
  }
  std::size_t start = 0;
  while (start < s.size() && !isFileLetter(s[start]) && s[start] != 'O' &&
         !std::strchr(MovingPieceLetters, s[start]))
    ++start;
  std::string kept;
  for (std::size_t i = start; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\0') break;
    if (isFileLetter(c) || isRankDigit(c) || isPieceLetter(c) || c == 'O') kept += c;
  }
  return kept;
}

// Whether a double push of the side not to move has just passed the square:
// on that side's third rank, empty, its start square empty and the pawn just
// beyond. Any other square would let a pawn take one that is not there.
bool isPassedSquare(const BoardState& board, int square) {
  if (!isOnBoard(square)) return false;
  const int pusher = 1 - board.sideToMove;
  const int forward = pusher == 0 ? 16 : -16;
  if (rankOf(square) != (pusher == 0 ? 2 : 5)) return false;
  return board.squares[square] == Empty && board.squares[square - forward] == Empty &&
         board.squares[square + forward] == colouredPiece(WhitePawn, pusher);
}

}  // namespace

BoardModel::~BoardModel() = default;

std::string squareName(int index) {
  if (!isOnBoard(index)) return "-";
  return {static_cast<char>('a' + fileOf(index)), static_cast<char>('1' + rankOf(index))};
}

std::string formatCoord(const BoardMove& move) {
  std::string text = squareName(move.from) + squareName(move.to);
  if (move.promotion != Empty)
    text += static_cast<char>(std::tolower(WhitePieceLetters[pieceTypeOf(move.promotion)]));
  return text;
}

void BoardModel::setFen(const std::string& fen) {
  clear();
  const std::size_t size = fen.size();
  std::size_t pos = 0;
  auto skipSeparators = [&] {
    while (pos < size && isSeparator(fen[pos])) ++pos;
  };

  // 1. placement from a8
  skipSeparators();
  int rank = 7;
  int file = 0;
  while (pos < size && !isSeparator(fen[pos]) && rank >= 0) {
    const char c = fen[pos++];
    const int type = pieceTypeOfLetter(c);
    if (type != Empty) {
      squares[squareOf(file, rank)] = std::isupper(static_cast<unsigned char>(c)) ? type : type + BlackOffset;
      ++file;
    } else if (isRankDigit(c)) {
      file += c - '0';
    } else if (c == '/' && file > 0) {
      file = 8;
    }
    if (file >= 8) {
      --rank;
      file = 0;
    }
  }

  // 2. side to move
  skipSeparators();
  if (pos >= size) return;
  sideToMove = (fen[pos] == 'b' || fen[pos] == 'B') ? 1 : 0;
  ++pos;

  // 3. castling rights
  skipSeparators();
  for (; pos < size && !isSeparator(fen[pos]); ++pos) {
    switch (fen[pos]) {
      case 'K': castlingRights |= CastleWhiteKing; break;
      case 'Q': castlingRights |= CastleWhiteQueen; break;
      case 'k': castlingRights |= CastleBlackKing; break;
      case 'q': castlingRights |= CastleBlackQueen; break;
      default: break;
    }
  }

  // 4. en-passant square
  skipSeparators();
  if (pos >= size) return;
  const int epFile = isFileLetter(fen[pos]) ? fen[pos] - 'a' : 0;
  ++pos;
  if (pos < size && fen[pos] >= '2' && fen[pos] <= '8') epSquare = squareOf(epFile, fen[pos] - '1');
  if (!isPassedSquare(*this, epSquare)) epSquare = NoSquare;
  while (pos < size && !isSeparator(fen[pos])) ++pos;

  // 5. and 6. half-move clock and move number, each only when it is a number
  auto readCounter = [&](int& counter) {
    skipSeparators();
    if (pos >= size || !std::isdigit(static_cast<unsigned char>(fen[pos]))) return false;
    int value = 0;
    for (; pos < size && std::isdigit(static_cast<unsigned char>(fen[pos])); ++pos)
      value = std::min(MaxFenCounter, value * 10 + (fen[pos] - '0'));
    counter = value;
    return pos >= size || isSeparator(fen[pos]);
  };
  if (readCounter(halfmoveClock)) readCounter(fullmoveNumber);
  fullmoveNumber = std::max(1, fullmoveNumber);
}

std::string BoardModel::toFen() const {
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int emptyRun = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = squares[squareOf(file, rank)];
      if (code == Empty) {
        ++emptyRun;
        continue;
      }
      if (emptyRun > 0) fen += static_cast<char>('0' + emptyRun);
      emptyRun = 0;
      fen += letterOfPiece(code);
    }
    if (emptyRun > 0) fen += static_cast<char>('0' + emptyRun);
    if (rank > 0) fen += '/';
  }
  fen += sideToMove == 0 ? " w " : " b ";
  if (castlingRights == 0) fen += '-';
  if (castlingRights & CastleWhiteKing) fen += 'K';
  if (castlingRights & CastleWhiteQueen) fen += 'Q';
  if (castlingRights & CastleBlackKing) fen += 'k';
  if (castlingRights & CastleBlackQueen) fen += 'q';
  fen += ' ';
  fen += epSquare == NoSquare ? std::string("-") : squareName(epSquare);
  fen += ' ';
  fen += std::to_string(halfmoveClock);
  fen += ' ';
  fen += std::to_string(fullmoveNumber);
  return fen;
}

BoardMove BoardModel::parseMove(const std::string& text) const {
  const std::string s = cleanMoveText(text);
  BoardMove none;
  // 3. nothing to read
  if (s.size() < 2) {
    none.status = MoveNoText;
    return none;
  }
  const int side = sideToMove;
  int pieceType = Empty;
  int promotionType = Empty;
  int fromFile = -1;
  int fromRank = -1;
  int toFile = -1;
  int toRank = -1;
  // the null move 0000: castling has no more than three
  if (s.compare(0, 4, "OOOO") == 0) {
    none.status = MoveNoText;
    return none;
  }
  if (s.compare(0, 2, "OO") == 0) {
    // 4. castling
    pieceType = WhiteKing;
    fromFile = 4;
    toFile = s.compare(0, 3, "OOO") == 0 ? 2 : 6;
    fromRank = toRank = side == 0 ? 0 : 7;
  } else {
    // 5. piece, promotion, then squares read backwards
    if (std::strchr(MovingPieceLetters, s[0])) pieceType = pieceTypeOfLetter(s[0]);
    std::size_t end = s.size();
    if (isPieceLetter(s[end - 1])) {
      promotionType = pieceTypeOfLetter(s[end - 1]);
      --end;
    }
    for (std::size_t i = end; i-- > 0;) {
      const char c = s[i];
      if (isFileLetter(c)) {
        if (toFile < 0) toFile = c - 'a';
        else if (fromFile < 0) fromFile = c - 'a';
      } else if (isRankDigit(c)) {
        if (toRank < 0) toRank = c - '1';
        else if (fromRank < 0) fromRank = c - '1';
      }
    }
    // 6. pawn defaults, or the piece on a given origin square
    if ((pieceType == Empty || pieceType == WhitePawn) && fromFile < 0) fromFile = toFile;
    // a named piece stays the one named: Qe1e2 is no king move
    if (pieceType == Empty && fromFile >= 0 && fromRank >= 0)
      pieceType = pieceTypeOf(squares[squareOf(fromFile, fromRank)]);
    if (pieceType == Empty) pieceType = WhitePawn;
    if (pieceType == WhitePawn && promotionType == Empty && (toRank == 0 || toRank == 7))
      promotionType = WhiteQueen;
  }

  // 7. the one legal move that fits
  BoardState scratch;
  scratch.copyFrom(*this);
  MoveGenerator generator;
  MoveList legal;
  generator.genLegal(scratch, legal);
  const int piece = colouredPiece(pieceType, side);
  const int promotion = promotionType == Empty ? Empty : colouredPiece(promotionType, side);
  BoardMove found;
  int matches = 0;
  for (int i = 0; i < legal.count && matches < MaxListedMoves; ++i) {
    const BoardMove& move = legal.moves[i];
    if (squares[move.from] != piece || move.promotion != promotion) continue;
    if (fromFile >= 0 && fileOf(move.from) != fromFile) continue;
    if (fromRank >= 0 && rankOf(move.from) != fromRank) continue;
    if (toFile >= 0 && fileOf(move.to) != toFile) continue;
    if (toRank >= 0 && rankOf(move.to) != toRank) continue;
    if (matches++ == 0) found = move;
  }
  if (matches != 1) {
    none.status = MoveNotUnique;
    return none;
  }
  found.status = MoveValid;
  return found;
}

bool BoardModel::playIfLegal(BoardMove& move) {
  if (move.isEmpty() || !isOnBoard(move.from) || !isOnBoard(move.to)) return false;
  MoveGenerator generator;
  return generator.makeIfLegal(*this, move);
}

std::string BoardModel::formatSan(const BoardMove& given, int style) const {
  // 1. flags and pieces from the legal list
  const std::string coordinates = formatCoord(given);
  BoardMove move = parseMove(coordinates);
  if (move.status != MoveValid) return {};
  if (style == CoordinateText) return coordinates;

  const int mover = squares[move.from];
  const int type = pieceTypeOf(mover);
  BoardState scratch;
  scratch.copyFrom(*this);
  MoveGenerator generator;
  std::string san;

  auto checkSuffix = [&](bool mateSign) {
    generator.applyMove(scratch, move);
    std::string suffix;
    if (generator.inCheck(scratch, scratch.sideToMove)) {
      MoveList replies;
      generator.genLegal(scratch, replies);
      suffix.push_back(replies.count == 0 && mateSign ? '#' : '+');
    }
    generator.retractMove(scratch, move);
    return suffix;
  };

  // 2. castling, king, pawn
  if (move.flags & MoveCastling) return (fileOf(move.to) == 2 ? "O-O-O" : "O-O") + checkSuffix(false);
  if (type == WhitePawn) {
    if (move.flags & MoveCapture) san += static_cast<char>('a' + fileOf(move.from));
  } else if (type == WhiteKing) {
    san += 'K';
  } else {
    // 3. piece letter and disambiguation
    san += WhitePieceLetters[type];
    MoveList legal;
    generator.genLegal(scratch, legal);
    int rivals = 0;
    int sameFile = 0;
    int sameRank = 0;
    for (int i = 0; i < legal.count; ++i) {
      const BoardMove& other = legal.moves[i];
      if (other.to != move.to || scratch.squares[other.from] != mover) continue;
      ++rivals;
      if (fileOf(other.from) == fileOf(move.from)) ++sameFile;
      if (rankOf(other.from) == rankOf(move.from)) ++sameRank;
    }
    // With three or more such pieces neither file nor rank may tell the
    // mover apart; then both are written, or the text would not read back.
    if (rivals >= 2) {
      if (sameFile == 1) san += static_cast<char>('a' + fileOf(move.from));
      else if (sameRank == 1) san += static_cast<char>('1' + rankOf(move.from));
      else san += squareName(move.from);
    }
  }
  // 4. capture and destination
  if (move.flags & MoveCapture) san += 'x';
  san += squareName(move.to);
  // 5. promotion
  if (move.promotion != Empty) {
    if (style == SanWithEquals) san += '=';
    san += WhitePieceLetters[pieceTypeOf(move.promotion)];
  }
  // 6. check or mate
  return san + checkSuffix(true);
}
