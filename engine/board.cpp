// Set-up of a position (new game, FEN) and its hash keys.
//
// The Zobrist keys come from a fixed-seed generator, so a position reached
// from the initial position has the same key in every run: the opening book
// and the learn file depend on that. The root key is a SUM of piece keys,
// while make and unmake XOR keys in and out, so a position set up directly
// need not have the key it gets when reached by moves.
#include "board.h"

#include <algorithm>
#include <cstring>

#include "bitboard.h"

Position gamePosition;

HashKey pieceKeys[2][PieceTypeCount][64];
HashKey epKeys[EpKeyCount];
HashKey castleKeys[4];

namespace {

constexpr std::uint32_t HashSeed = 80180;
constexpr std::uint32_t RandomMultiplier = 214013;
constexpr std::uint32_t RandomIncrement = 2531011;
constexpr int InitialTtAge = 2;
constexpr int TtAgeCount = 8;
// FEN counters beyond any game's are held here: sums with ply stay small.
constexpr int MaxFenCounter = 9999;

std::uint32_t randomState = HashSeed;

// One step of the generator: the next 15-bit draw from state.
int nextDraw(std::uint32_t& state) {
  state = state * RandomMultiplier + RandomIncrement;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

HashKey drawKey(std::uint32_t& state) {
  const HashKey r0 = static_cast<HashKey>(nextDraw(state));
  const HashKey r1 = static_cast<HashKey>(nextDraw(state));
  const HashKey r2 = static_cast<HashKey>(nextDraw(state));
  const HashKey r3 = static_cast<HashKey>(nextDraw(state));
  return r0 | r1 << 16 | r2 << 32 | r3 << 48;
}

// The keys are the same in every run and never change: drawn once, from
// their own copy of the generator, before main runs, so that the engine,
// the tools and the tests all have them before any position is set up,
// and no set-up rewrites a table that a search thread is reading.
void initHashKeys() {
  std::uint32_t state = HashSeed;
  for (Color c : {White, Black}) {
    for (PieceType type = Pawn; type <= King; ++type) {
      for (Square s = 0; s < 64; ++s) pieceKeys[c][type][s] = drawKey(state);
    }
  }
  for (HashKey& key : epKeys) key = drawKey(state);
  for (int right : {WhiteShort, WhiteLong, BlackShort, BlackLong}) castleKeys[right] = drawKey(state);
}

[[maybe_unused]] const bool keysReady = (initHashKeys(), true);

// Start-position bitboards: each file is one byte, rank 1 at its low bit.
constexpr Bitboard StartWhite = 0x0303030303030303ULL;
constexpr Bitboard StartBlack = 0xC0C0C0C0C0C0C0C0ULL;
constexpr Bitboard StartPieces[PieceTypeCount] = {
    0,
    0x4242424242424242ULL,  // pawns
    0x8100000000000081ULL,  // rooks
    0x0081000000008100ULL,  // knights
    0x0000810000810000ULL,  // bishops
    0x0000000081000000ULL,  // queens
    0x0000008100000000ULL,  // kings
};
constexpr PieceType BackRank[8] = {Rook, Knight, Bishop, Queen, King, Bishop, Knight, Rook};

constexpr Square WhiteKingHome = 32;  // e1
constexpr Square BlackKingHome = 39;  // e8

struct CastleHome {
  Color color;
  Square king;
  Square rook;
};
// Indexed like castleRights.
constexpr CastleHome CastleHomes[4] = {{White, WhiteKingHome, 0},
                                       {White, WhiteKingHome, 56},
                                       {Black, BlackKingHome, 7},
                                       {Black, BlackKingHome, 63}};

bool holds(const Position& pos, Color c, PieceType type, Square s) {
  return pos.board[s] == type && (pos.colorBB[c] & squareMask[s]);
}

void setAttackCountsAndMaterial(Position& pos) {
  freshAttackCounts(pos, pos.attackCount);
  pos.material[White] = pos.material[Black] = 0;
  for (Square s = 0; s < 64; ++s) {
    if (pos.board[s] == NoPiece) continue;
    const Color c = (pos.colorBB[White] & squareMask[s]) ? White : Black;
    pos.material[c] += pieceValue[pos.board[s]];
  }
}

// Fields common to both set-ups, and the clearing of leftovers.
void clearForSetUp(Position& pos) {
  std::memset(&pos, 0, sizeof pos);
  pos.ttAge = InitialTtAge;
  pos.epSquare = NoSquare;
  pos.ply = 1;
  pos.sideToMove = White;
  pos.engineSide = Black;
  pos.setupMoveNumber = 1;
}

// A FEN counter: its leading digits, held to 0..MaxFenCounter; no digits
// give the fallback.
int readFenCounter(std::string_view field, int fallback) {
  if (field.empty() || field[0] < '0' || field[0] > '9') return fallback;
  int value = 0;
  for (size_t i = 0; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    value = std::min(MaxFenCounter, value * 10 + (field[i] - '0'));
  return value;
}

PieceType pieceFromLetter(char letter, Color* color) {
  switch (letter) {
    case 'P': *color = White; return Pawn;
    case 'R': *color = White; return Rook;
    case 'N': *color = White; return Knight;
    case 'B': *color = White; return Bishop;
    case 'Q': *color = White; return Queen;
    case 'K': *color = White; return King;
    case 'p': *color = Black; return Pawn;
    case 'r': *color = Black; return Rook;
    case 'n': *color = Black; return Knight;
    case 'b': *color = Black; return Bishop;
    case 'q': *color = Black; return Queen;
    case 'k': *color = Black; return King;
    default: return NoPiece;
  }
}

// How far a placement character moves the running square index.
int placementStep(char c) {
  if (c == '/') return 0;
  if (c >= '2' && c <= '8') return c - '0';
  return 1;
}

// The placement must cover exactly the 64 squares and hold one king a side;
// anything else would put pieces off the board or leave a side without king.
// A pawn on the first or last rank is refused too: its push would leave the
// board.
bool placementIsSound(std::string_view placement) {
  int squares = 0;
  int kings[2] = {0, 0};
  for (char c : placement) {
    Color color = White;
    const PieceType type = pieceFromLetter(c, &color);
    if (type == King) ++kings[color];
    if (type == Pawn && (squares < 8 || squares >= 56)) return false;
    squares += placementStep(c);
    if (squares > 64) return false;
  }
  return squares == 64 && kings[White] == 1 && kings[Black] == 1;
}

// An en-passant square is kept only where the last move can have been a
// double step onto the square beside it: otherwise make would move a piece
// that is not there.
bool epSquareFits(const Position& pos, Square ep) {
  if (pos.board[ep] != NoPiece) return false;
  if (pos.sideToMove == White)
    return rankOf(ep) == 5 && holds(pos, Black, Pawn, ep - 1) && pos.board[ep + 1] == NoPiece;
  return rankOf(ep) == 2 && holds(pos, White, Pawn, ep + 1) && pos.board[ep - 1] == NoPiece;
}

}  // namespace

void seedRandom(std::uint32_t seed) { randomState = seed; }

int drawRandom() { return nextDraw(randomState); }

void initHash(Position& pos) { pos.hashKey = freshRootKey(pos); }

void editBitboards(Position& pos, Bitboard white, Bitboard black) {
  pos.colorBB[White] = white;
  pos.colorBB[Black] = black;
  pos.occupiedRanks = pos.occupiedDiagA = pos.occupiedDiagB = 0;
  for (Bitboard all = white | black; all; all &= all - 1) {
    const Square s = lowestBit(all);
    pos.occupiedRanks |= rankLayoutMask[s];
    pos.occupiedDiagA |= diagALayoutMask[s];
    pos.occupiedDiagB |= diagBLayoutMask[s];
  }
}

void resetBoard(Position& pos) {
  clearForSetUp(pos);
  for (std::uint8_t& right : pos.castleRights) right = 1;
  editBitboards(pos, StartWhite, StartBlack);
  pos.kingSquare[White] = WhiteKingHome;
  pos.kingSquare[Black] = BlackKingHome;
  for (PieceType type = Pawn; type <= King; ++type) pos.pieceBB[type] = StartPieces[type];
  for (int file = 0; file < 8; ++file) {
    pos.board[squareOf(file, 0)] = pos.board[squareOf(file, 7)] = BackRank[file];
    pos.board[squareOf(file, 1)] = pos.board[squareOf(file, 6)] = Pawn;
  }
  setAttackCountsAndMaterial(pos);
  // pstScore stays 0: black's tables mirror white's.
  initHash(pos);
}

bool editBoard(Position& pos, std::string_view placement, std::string_view side, std::string_view castling,
               std::string_view ep, std::string_view halfmoveClock, std::string_view moveNumber) {
  if (!placementIsSound(placement)) return false;
  clearForSetUp(pos);
  if (!side.empty() && side[0] == 'b') {
    pos.sideToMove = Black;
    pos.engineSide = White;
  }

  Bitboard colors[2] = {0, 0};
  int n = 0;  // running index from a8, along the ranks
  for (char c : placement) {
    Color color = White;
    const PieceType type = pieceFromLetter(c, &color);
    if (type != NoPiece) {
      const Square s = squareOf(n % 8, 7 - n / 8);
      pos.board[s] = type;
      pos.pieceBB[type] |= squareMask[s];
      colors[color] |= squareMask[s];
      if (type == King) pos.kingSquare[color] = s;
    }
    n += placementStep(c);
  }
  editBitboards(pos, colors[White], colors[Black]);

  if (castling != "-") {
    for (char c : castling) {
      switch (c) {
        case 'K': pos.castleRights[WhiteShort] = 1; break;
        case 'Q': pos.castleRights[WhiteLong] = 1; break;
        case 'k': pos.castleRights[BlackShort] = 1; break;
        case 'q': pos.castleRights[BlackLong] = 1; break;
        default: break;
      }
    }
  }
  for (int right = 0; right < 4; ++right) {
    const CastleHome& home = CastleHomes[right];
    if (!holds(pos, home.color, King, home.king) || !holds(pos, home.color, Rook, home.rook))
      pos.castleRights[right] = 0;
  }

  if (ep != "-" && ep.size() >= 2 && ep[0] >= 'a' && ep[0] <= 'h' && ep[1] >= '1' && ep[1] <= '8') {
    const Square s = squareOf(ep[0] - 'a', ep[1] - '1');
    if (epSquareFits(pos, s)) pos.epSquare = s;
  }

  pos.setupHalfmoveClock = readFenCounter(halfmoveClock, 0);
  pos.setupMoveNumber = std::max(1, readFenCounter(moveNumber, 1));
  // Two plies a move before this one, and white's when black is to move. A
  // set-up at move 1 stays the game's first ply for either side: "0 1" is
  // what a FEN carries when its writer knew no history.
  if (pos.setupMoveNumber > 1)
    pos.pliesBeforeSetUp = 2 * (pos.setupMoveNumber - 1) + (pos.sideToMove == Black ? 1 : 0);

  setAttackCountsAndMaterial(pos);
  pos.pstScore = freshPstScore(pos);
  initHash(pos);
  return true;
}

void setColorOnMove(Position& pos, Color c) {
  if (pos.sideToMove != c) pos.epSquare = NoSquare;
  pos.sideToMove = c;
}

void advanceTtAge(Position& pos) { pos.ttAge = (pos.ttAge + 1) % TtAgeCount; }
void retreatTtAge(Position& pos) { pos.ttAge = (pos.ttAge + TtAgeCount - 1) % TtAgeCount; }
