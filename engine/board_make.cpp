// Make and unmake.
//
// Make updates every field incrementally. The attack counts change in two
// ways: the moving piece's own attack set is subtracted at its origin and
// added at its destination, and the lines of other sliders that pass
// through a square are extended when the square is vacated and cut when it
// is filled (blockedAttacks, only for colours that attack the square at
// all). Unmake does no attack or hash work: it reverses the piece moves on
// the board and bitboards and copies attack counts, rights, en passant,
// piece-square score and key back from the undo record, which is why the
// record carries a whole copy of the 2 x 64 counters.
#include <cstring>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"

namespace {

// Sign with which a colour's piece-square values enter pstScore.
constexpr int pstSign(Color c) { return c == White ? 1 : -1; }

inline int pstValue(const Position& pos, Color c, PieceType type, Square s) {
  return pstTable[pstPhase(pos)][c][type][s];
}

inline Bitboard pieceAttacks(const Position& pos, Color c, PieceType type, Square s) {
  return type == Pawn ? pawnAttacks[c][s] : attacksFrom(pos, type, s);
}

// Adding an attack set to the counts works file by file: a file's eight
// counters are one block of eight 16-bit lanes (the rank is the lane) and
// the set's byte for that file, expanded by table into lanes of 0 and 1,
// is added or subtracted in one step. Eight steps without branches cost
// less than a loop over the set's squares whose length varies every time.
using FileCounts = std::uint16_t __attribute__((vector_size(16)));
struct ByteLanes {
  alignas(16) std::uint16_t lanes[256][8];
  constexpr ByteLanes() : lanes() {
    for (int b = 0; b < 256; ++b)
      for (int r = 0; r < 8; ++r) lanes[b][r] = (b >> r) & 1;
  }
};
constexpr ByteLanes byteLanes;

inline void countAttacks(Position& pos, Color c, Bitboard set, int delta) {
  if (set == 0) return;
  std::uint16_t* counts = pos.attackCount[c];
  for (int file = 0; file < 8; ++file, set >>= 8) {
    FileCounts block, lanes;
    std::memcpy(&block, counts + 8 * file, sizeof block);
    std::memcpy(&lanes, byteLanes.lanes[set & 0xFF], sizeof lanes);
    if (delta > 0) block += lanes;
    else block -= lanes;
    std::memcpy(counts + 8 * file, &block, sizeof block);
  }
}

// A pawn attacks at most two squares: those are counted one by one.
inline void countPieceAttacks(Position& pos, Color c, PieceType type, Bitboard set, int delta) {
  if (type != Pawn) return countAttacks(pos, c, set, delta);
  for (; set; set &= set - 1) pos.attackCount[c][lowestBit(set)] += static_cast<std::uint16_t>(delta);
}

// s has just become empty (open) or is about to be filled (close, with s
// still empty in the bitboards): extend or cut the lines through it.
inline void updateLinesThrough(Position& pos, Square s, int delta) {
  for (Color c : {White, Black}) {
    if (pos.attackCount[c][s] != 0) countAttacks(pos, c, blockedAttacks(pos, c, s), delta);
  }
}

inline Bitboard removeAt(Position& pos, Color c, PieceType type, Square s, bool withHash, bool withAttacks) {
  pos.board[s] = NoPiece;
  pos.material[c] -= pieceValue[type];
  if (withAttacks) pos.pstScore -= pstSign(c) * pstValue(pos, c, type, s);
  removeFromBitboards(pos, c, type, s);
  Bitboard attacks = 0;
  if (withAttacks) {
    attacks = pieceAttacks(pos, c, type, s);
    countPieceAttacks(pos, c, type, attacks, -1);
    updateLinesThrough(pos, s, +1);
  }
  if (withHash) pos.hashKey ^= pieceKeys[c][type][s];
  return attacks;
}

inline Bitboard addAt(Position& pos, Color c, PieceType type, Square s, bool withHash, bool withAttacks) {
  pos.board[s] = type;
  pos.material[c] += pieceValue[type];
  Bitboard attacks = 0;
  if (withAttacks) {
    pos.pstScore += pstSign(c) * pstValue(pos, c, type, s);
    attacks = addAttacks(pos, c, type, s);
    updateLinesThrough(pos, s, -1);
  }
  addToBitboards(pos, c, type, s);
  if (withHash) pos.hashKey ^= pieceKeys[c][type][s];
  return attacks;
}

inline void moveAt(Position& pos, Color c, PieceType type, Square from, Square to, bool withHash,
                   bool withAttacks) {
  const Bitboard lost = removeAt(pos, c, type, from, withHash, withAttacks);
  const Bitboard gained = addAt(pos, c, type, to, withHash, withAttacks);
  if (withAttacks) {
    pos.fromAttacks[pos.ply] = lost;
    pos.gainedAttacks[pos.ply] = gained & ~lost;
  }
}

inline Bitboard replaceAt(Position& pos, Color victimColor, PieceType victimType, Color c, PieceType type,
                          Square s, bool withHash, bool withAttacks) {
  pos.board[s] = type;
  pos.material[victimColor] -= pieceValue[victimType];
  pos.material[c] += pieceValue[type];
  if (withAttacks) {
    const int phase = pstPhase(pos);
    pos.pstScore -= pstSign(victimColor) * pstTable[phase][victimColor][victimType][s];
    pos.pstScore += pstSign(c) * pstTable[phase][c][type][s];
  }
  removeFromBitboards(pos, victimColor, victimType, s);
  Bitboard attacks = 0;
  // The square stays occupied, so no line through it opens or closes.
  if (withAttacks) {
    attacks = pieceAttacks(pos, victimColor, victimType, s);
    countPieceAttacks(pos, victimColor, victimType, attacks, -1);
  }
  addToBitboards(pos, c, type, s);
  if (withAttacks) attacks |= addAttacks(pos, c, type, s);
  if (withHash) pos.hashKey ^= pieceKeys[victimColor][victimType][s] ^ pieceKeys[c][type][s];
  return attacks;
}

// ---- The common moves in one pass --------------------------------------------
//
// A quiet move or a plain capture (no promotion, no en passant, no
// castling) changes the counts by sums of attack sets that can all be
// taken in one placement, the moving piece lifted off its origin: its
// attacks from the origin and from the destination (a slider's own square
// never blocks its lines), the victim's attacks, and the lines through the
// two squares, whose four line look-ups both colours share. Counts are
// sums, so adding the sets in one pass per colour gives the same table as
// the steps one by one; material, the piece-square score (each term at the
// phase of its own step) and the key follow the steps exactly.

// The squares each colour's sliders reach through the empty square s,
// asked only for the colours flagged (blockedAttacks for both at once).
inline void linesThrough(const Position& pos, Square s, bool forWhite, bool forBlack, Bitboard reach[2]) {
  reach[White] = reach[Black] = 0;
  const Bitboard wanted = (forWhite ? pos.colorBB[White] : 0) | (forBlack ? pos.colorBB[Black] : 0);
  const Bitboard queens = pos.pieceBB[Queen];
  // The empty-board lines through s tell whether any slider can be on them.
  if (const Bitboard straight = (pos.pieceBB[Rook] | queens) & wanted;
      straight & straightRays[s]) {
    const Bitboard lines = fileAttacksFrom(pos, s) | rankAttacksFrom(pos, s);
    for (Bitboard sliders = lines & straight; sliders; sliders &= sliders - 1) {
      const Square a = lowestBit(sliders);
      reach[(pos.colorBB[Black] >> a) & 1] |= lines & beyond[a][s];
    }
  }
  if (const Bitboard diagonal = (pos.pieceBB[Bishop] | queens) & wanted;
      diagonal & diagonalRays[s]) {
    const Bitboard lines = diagAAttacksFrom(pos, s) | diagBAttacksFrom(pos, s);
    for (Bitboard sliders = lines & diagonal; sliders; sliders &= sliders - 1) {
      const Square a = lowestBit(sliders);
      reach[(pos.colorBB[Black] >> a) & 1] |= lines & beyond[a][s];
    }
  }
}

// counts += plus - minus, one pass over the eight files.
inline void applyCounts(std::uint16_t* counts, Bitboard plus, Bitboard minus) {
  if ((plus | minus) == 0) return;
  for (int file = 0; file < 8; ++file) {
    const int shift = 8 * file;
    FileCounts block, a, b;
    std::memcpy(&block, counts + 8 * file, sizeof block);
    std::memcpy(&a, byteLanes.lanes[(plus >> shift) & 0xFF], sizeof a);
    std::memcpy(&b, byteLanes.lanes[(minus >> shift) & 0xFF], sizeof b);
    block += a - b;
    std::memcpy(counts + 8 * file, &block, sizeof block);
  }
}

// The same with two sets on each side, when both pairs have squares.
inline void applyCounts(std::uint16_t* counts, Bitboard plus1, Bitboard minus1, Bitboard plus2, Bitboard minus2) {
  if ((plus2 | minus2) == 0) return applyCounts(counts, plus1, minus1);
  if ((plus1 | minus1) == 0) return applyCounts(counts, plus2, minus2);
  for (int file = 0; file < 8; ++file) {
    const int shift = 8 * file;
    FileCounts block, a, b, c, d;
    std::memcpy(&block, counts + 8 * file, sizeof block);
    std::memcpy(&a, byteLanes.lanes[(plus1 >> shift) & 0xFF], sizeof a);
    std::memcpy(&b, byteLanes.lanes[(minus1 >> shift) & 0xFF], sizeof b);
    std::memcpy(&c, byteLanes.lanes[(plus2 >> shift) & 0xFF], sizeof c);
    std::memcpy(&d, byteLanes.lanes[(minus2 >> shift) & 0xFF], sizeof d);
    block += (a + c) - (b + d);
    std::memcpy(counts + 8 * file, &block, sizeof block);
  }
}

// applyCounts on one colour's 64 counts that first saves them into the
// undo record, in the same pass over the files: make's copy of the counts
// then costs no loads of its own.
inline void saveAndApply(std::uint16_t* counts, std::uint16_t* saved, Bitboard plus1, Bitboard minus1,
                         Bitboard plus2 = 0, Bitboard minus2 = 0) {
  if ((plus2 | minus2) == 0) {
    plus2 = plus1;
    minus2 = minus1;
    plus1 = minus1 = 0;
  }
  if ((plus1 | minus1) == 0) {
    if ((plus2 | minus2) == 0) {
      std::memcpy(saved, counts, 64 * sizeof *counts);
      return;
    }
    for (int file = 0; file < 8; ++file) {
      const int shift = 8 * file;
      FileCounts block, a, b;
      std::memcpy(&block, counts + 8 * file, sizeof block);
      std::memcpy(saved + 8 * file, &block, sizeof block);
      std::memcpy(&a, byteLanes.lanes[(plus2 >> shift) & 0xFF], sizeof a);
      std::memcpy(&b, byteLanes.lanes[(minus2 >> shift) & 0xFF], sizeof b);
      block += a - b;
      std::memcpy(counts + 8 * file, &block, sizeof block);
    }
    return;
  }
  for (int file = 0; file < 8; ++file) {
    const int shift = 8 * file;
    FileCounts block, a, b, c, d;
    std::memcpy(&block, counts + 8 * file, sizeof block);
    std::memcpy(saved + 8 * file, &block, sizeof block);
    std::memcpy(&a, byteLanes.lanes[(plus1 >> shift) & 0xFF], sizeof a);
    std::memcpy(&b, byteLanes.lanes[(minus1 >> shift) & 0xFF], sizeof b);
    std::memcpy(&c, byteLanes.lanes[(plus2 >> shift) & 0xFF], sizeof c);
    std::memcpy(&d, byteLanes.lanes[(minus2 >> shift) & 0xFF], sizeof d);
    block += (a + c) - (b + d);
    std::memcpy(counts + 8 * file, &block, sizeof block);
  }
}

inline int phaseIndex(const Position& pos) { return pstPhase(pos); }

// pstPhase for a material total.
inline int phaseOf(int total) {
  const int phase = static_cast<int>(static_cast<unsigned>(total) / PhaseMaterialStep);
  return phase > MaxPstPhase ? MaxPstPhase : phase;
}

// Quiet move from -> to (to empty), with hash and attacks.
inline void quietMoveFast(Position& pos, UndoRecord& undo, Color c, PieceType type, Square from, Square to) {
  const int value = pieceValue[type];
  // The origin's value is read at the phase without the piece, the
  // destination's with it, as removing and adding the piece would.
  const int total = pos.material[White] + pos.material[Black];
  const int score = pos.pstScore - pstSign(c) * pstTable[phaseOf(total - value)][c][type][from] +
                    pstSign(c) * pstTable[phaseOf(total)][c][type][to];
  pos.board[from] = NoPiece;
  removeFromBitboards(pos, c, type, from);

  const Bitboard lost = pieceAttacks(pos, c, type, from);
  const Bitboard gained = pieceAttacks(pos, c, type, to);
  Bitboard opened[2], closed[2];
  linesThrough(pos, from, pos.attackCount[White][from] != 0, pos.attackCount[Black][from] != 0, opened);
  linesThrough(pos, to, pos.attackCount[White][to] != 0 || ((opened[White] >> to) & 1),
               pos.attackCount[Black][to] != 0 || ((opened[Black] >> to) & 1), closed);
  const Color o = 1 - c;
  if (type == Pawn) {
    // A push keeps the pawn on its file, so each attacked square moves
    // by the same step as the pawn.
    std::uint16_t* counts = pos.attackCount[c];
    saveAndApply(counts, undo.attackCount[c], opened[c], closed[c]);
    for (Bitboard set = lost; set; set &= set - 1) {
      const Square s = lowestBit(set);
      --counts[s];
      ++counts[s + (to - from)];
    }
  } else {
    saveAndApply(pos.attackCount[c], undo.attackCount[c], gained, lost, opened[c], closed[c]);
  }
  saveAndApply(pos.attackCount[o], undo.attackCount[o], opened[o], closed[o]);

  pos.board[to] = type;
  pos.pstScore = score;
  addToBitboards(pos, c, type, to);
  pos.hashKey ^= pieceKeys[c][type][from] ^ pieceKeys[c][type][to];
  pos.fromAttacks[pos.ply] = lost;
  pos.gainedAttacks[pos.ply] = gained & ~lost;
}

// Capture of the victim on to by the piece on from, with hash and attacks.
inline void captureFast(Position& pos, UndoRecord& undo, Color c, PieceType type, Square from, Square to,
                        PieceType victim) {
  const Color o = 1 - c;
  const int total = pos.material[White] + pos.material[Black];
  const int phase = phaseOf(total - pieceValue[victim]);
  pos.pstScore += -pstSign(c) * pstTable[phaseOf(total - pieceValue[type])][c][type][from] -
                  pstSign(o) * pstTable[phase][o][victim][to] + pstSign(c) * pstTable[phase][c][type][to];
  pos.board[from] = NoPiece;
  removeFromBitboards(pos, c, type, from);

  pos.board[to] = type;
  pos.material[o] -= pieceValue[victim];

  // The destination stays occupied: only the lines through the origin open.
  const Bitboard lost = pieceAttacks(pos, c, type, from);
  const Bitboard victimAttacks = pieceAttacks(pos, o, victim, to);
  const Bitboard gained = pieceAttacks(pos, c, type, to);
  Bitboard opened[2];
  linesThrough(pos, from, pos.attackCount[White][from] != 0, pos.attackCount[Black][from] != 0, opened);
  if (type == Pawn) {
    saveAndApply(pos.attackCount[c], undo.attackCount[c], opened[c], 0);
    countPieceAttacks(pos, c, Pawn, lost, -1);
    countPieceAttacks(pos, c, Pawn, gained, +1);
  } else {
    saveAndApply(pos.attackCount[c], undo.attackCount[c], gained, lost, opened[c], 0);
  }
  if (victim == Pawn) {
    saveAndApply(pos.attackCount[o], undo.attackCount[o], opened[o], 0);
    countPieceAttacks(pos, o, Pawn, victimAttacks, -1);
  } else {
    saveAndApply(pos.attackCount[o], undo.attackCount[o], opened[o], victimAttacks);
  }

  pos.pieceBB[victim] &= ~squareMask[to];
  pos.colorBB[o] &= ~squareMask[to];
  pos.pieceBB[type] |= squareMask[to];
  pos.colorBB[c] |= squareMask[to];
  pos.hashKey ^= pieceKeys[c][type][from] ^ pieceKeys[o][victim][to] ^ pieceKeys[c][type][to];
  pos.fromAttacks[pos.ply] = lost;
  pos.gainedAttacks[pos.ply] = (victimAttacks | gained) & ~lost;
}

constexpr int shortRight(Color c) { return c == White ? WhiteShort : BlackShort; }
constexpr int longRight(Color c) { return c == White ? WhiteLong : BlackLong; }

// Rook squares relative to the king's origin.
constexpr int ShortRookOffset = 24;  // e1 -> h1
constexpr int LongRookOffset = 32;   // e1 -> a1
constexpr int CastleKingStep = 16;   // two files
constexpr int RookHomes[2][2] = {{0, 56}, {7, 63}};  // [colour][long, short]

// En passant, promotions and castling, the rarer moves, kept out of line:
// steps 2 to 5 and the castling rook's move of step 8, which may come
// before steps 6 and 7 (they touch neither the rook nor its attacks).
// Returns the type taken.
[[gnu::noinline]] PieceType specialMove(Position& pos, Color side, PieceType piece, Square from, Square to,
                                        PieceType promotion, bool enPassant) {
  const Color opponent = 1 - side;
  const int p = pos.ply;
  // 2. en passant: bring the double-stepped pawn onto the capture square
  if (enPassant) moveAt(pos, opponent, Pawn, side == White ? to - 1 : to + 1, to, true, true);
  // 3./4.
  const PieceType captured = pos.board[to];
  if (captured != NoPiece) {
    const Bitboard lost = removeAt(pos, side, piece, from, true, true);
    pos.fromAttacks[p] = lost;
    pos.gainedAttacks[p] = replaceAt(pos, opponent, captured, side, piece, to, true, true) & ~lost;
  } else {
    moveAt(pos, side, piece, from, to, true, true);
  }
  // 5. promotion
  if (promotion != NoPiece) {
    removeAt(pos, side, Pawn, to, true, true);
    pos.gainedAttacks[p] = addAt(pos, side, promotion, to, true, true) & ~pos.fromAttacks[p];
  }
  // 8. the castling rook (its move records the ply's attack sets last)
  if (piece == King) {
    if (to == from + CastleKingStep)
      moveAt(pos, side, Rook, from + ShortRookOffset, from + CastleKingStep / 2, true, true);
    else if (to == from - CastleKingStep)
      moveAt(pos, side, Rook, from - LongRookOffset, from - CastleKingStep / 2, true, true);
  }
  return captured;
}

}  // namespace

Bitboard addAttacks(Position& pos, Color c, PieceType type, Square s) {
  const Bitboard attacks = pieceAttacks(pos, c, type, s);
  countPieceAttacks(pos, c, type, attacks, +1);
  return attacks;
}

Bitboard removePiece(Position& pos, Color c, PieceType type, Square s, bool withHash, bool withAttacks) {
  return removeAt(pos, c, type, s, withHash, withAttacks);
}

Bitboard addPiece(Position& pos, Color c, PieceType type, Square s, bool withHash, bool withAttacks) {
  return addAt(pos, c, type, s, withHash, withAttacks);
}

void movePiece(Position& pos, Color c, PieceType type, Square from, Square to, bool withHash,
               bool withAttacks) {
  moveAt(pos, c, type, from, to, withHash, withAttacks);
}

Bitboard replacePiece(Position& pos, Color victimColor, PieceType victimType, Color c, PieceType type,
                      Square s, bool withHash, bool withAttacks) {
  return replaceAt(pos, victimColor, victimType, c, type, s, withHash, withAttacks);
}

void clearCastleRight(Position& pos, int index) {
  if (pos.castleRights[index]) pos.hashKey ^= castleKeys[index];
  pos.castleRights[index] = 0;
}

void changeBoard(Position& pos, Move m) {
  const Square from = moveFrom(m), to = moveTo(m);
  const PieceType piece = movePieceType(m), promotion = movePromotion(m);
  const Color side = pos.sideToMove, opponent = 1 - side;
  const int p = pos.ply;

  // 1. save what unmake copies back
  UndoRecord& undo = pos.undo[p];
  // (the plain moves save the attack counts as they update them)
  std::memcpy(undo.castleRights, pos.castleRights, sizeof undo.castleRights);
  undo.pstScore = pos.pstScore;
  undo.epSquare = pos.epSquare;
  undo.hashKey = pos.hashKey;

  // 2.-5. the move itself; en passant, promotions and castling step by step
  const bool enPassant = piece == Pawn && to == pos.epSquare;
  const bool castling = piece == King && (to == from + CastleKingStep || to == from - CastleKingStep);
  PieceType captured;
  if (promotion == NoPiece && !enPassant && !castling) {
    captured = pos.board[to];
    if (captured != NoPiece) captureFast(pos, undo, side, piece, from, to, captured);
    else quietMoveFast(pos, undo, side, piece, from, to);
  } else {
    std::memcpy(undo.attackCount, pos.attackCount, sizeof undo.attackCount);
    captured = specialMove(pos, side, piece, from, to, promotion, enPassant);
  }
  undo.captured = captured;

  // 6. the old en-passant key out
  pos.hashKey ^= epKeys[pos.epSquare];
  pos.epSquare = NoSquare;

  // 7. a captured rook takes its castling right along, judged from where
  // the opponent's king stands now
  if (captured == Rook) {
    const Square king = pos.kingSquare[opponent];
    if (to == king + ShortRookOffset)
      clearCastleRight(pos, shortRight(opponent));
    else if (to == king - LongRookOffset)
      clearCastleRight(pos, longRight(opponent));
  }

  // 8. king, rook and pawn specials
  if (piece == King) {
    clearCastleRight(pos, shortRight(side));
    clearCastleRight(pos, longRight(side));
    pos.kingSquare[side] = to;
  } else if (piece == Rook) {
    if (from == RookHomes[side][0])
      clearCastleRight(pos, longRight(side));
    else if (from == RookHomes[side][1])
      clearCastleRight(pos, shortRight(side));
  } else if (piece == Pawn && (to - from == 2 || from - to == 2)) {
    pos.epSquare = (from + to) / 2;
  }

  // 9. the new en-passant key in (the key for 65 when there is none)
  pos.hashKey ^= epKeys[pos.epSquare];

  // 10. hand over the move
  pos.sideToMove = opponent;
  pos.moveHistory[p] = m;
  pos.ply = p + 1;
}

namespace {

// Castling and promotions taken back step by step, out of line.
[[gnu::noinline]] void unmakeSpecial(Position& pos, Color side, PieceType piece, Square from, Square to, PieceType promotion,
                        PieceType captured) {
  const Color opponent = 1 - side;
  if (piece == King) {
    if (to == from + CastleKingStep)
      moveAt(pos, side, Rook, from + CastleKingStep / 2, from + ShortRookOffset, false, false);
    else if (to == from - CastleKingStep)
      moveAt(pos, side, Rook, from - CastleKingStep / 2, from - LongRookOffset, false, false);
    pos.kingSquare[side] = from;
  }
  if (promotion != NoPiece) {
    removeAt(pos, side, promotion, to, false, false);
    addAt(pos, side, Pawn, to, false, false);
  }
  if (captured != NoPiece) {
    replaceAt(pos, side, piece, opponent, captured, to, false, false);
    addAt(pos, side, piece, from, false, false);
  } else {
    moveAt(pos, side, piece, to, from, false, false);
  }
}

}  // namespace

void unchangeBoard(Position& pos) {
  const int p = --pos.ply;
  const Color side = pos.sideToMove = 1 - pos.sideToMove;
  const Color opponent = 1 - side;
  const Move m = pos.moveHistory[p];
  const Square from = moveFrom(m), to = moveTo(m);
  const PieceType piece = movePieceType(m), promotion = movePromotion(m);
  const UndoRecord& undo = pos.undo[p];

  if (promotion == NoPiece && !(piece == King && (to == from + CastleKingStep || to == from - CastleKingStep))) {
    // The common moves: the piece goes back and the victim returns, as the
    // primitives below would do it, in a few bit flips.
    const Bitboard back = squareMask[from], there = squareMask[to];
    pos.board[from] = piece;
    pos.colorBB[side] ^= back | there;
    pos.pieceBB[piece] ^= back | there;
    pos.occupiedRanks |= rankLayoutMask[from];
    pos.occupiedDiagA |= diagALayoutMask[from];
    pos.occupiedDiagB |= diagBLayoutMask[from];
    if (undo.captured != NoPiece) {
      pos.board[to] = undo.captured;
      pos.material[opponent] += pieceValue[undo.captured];
      pos.colorBB[opponent] |= there;
      pos.pieceBB[undo.captured] |= there;
    } else {
      pos.board[to] = NoPiece;
      pos.occupiedRanks &= ~rankLayoutMask[to];
      pos.occupiedDiagA &= ~diagALayoutMask[to];
      pos.occupiedDiagB &= ~diagBLayoutMask[to];
    }
    if (piece == King) pos.kingSquare[side] = from;
  } else {
    unmakeSpecial(pos, side, piece, from, to, promotion, undo.captured);
  }

  std::memcpy(pos.attackCount, undo.attackCount, sizeof pos.attackCount);
  std::memcpy(pos.castleRights, undo.castleRights, sizeof pos.castleRights);
  pos.pstScore = undo.pstScore;
  pos.epSquare = undo.epSquare;
  pos.hashKey = undo.hashKey;

  // An en-passant capture: the pawn taken was restored on the capture
  // square and goes back beside it.
  if (undo.captured == Pawn && pos.epSquare == to)
    moveAt(pos, opponent, Pawn, to, side == Black ? to + 1 : to - 1, false, false);
}


void makeNullMove(Position& pos) {
  const int p = pos.ply;
  pos.undo[p].epSquare = pos.epSquare;
  pos.undo[p].captured = NoPiece;
  pos.hashKey ^= epKeys[pos.epSquare] ^ epKeys[NoSquare];
  pos.epSquare = NoSquare;
  pos.fromAttacks[p] = pos.gainedAttacks[p] = 0;
  pos.moveHistory[p] = NullMove;
  pos.ply = p + 1;
  pos.sideToMove = 1 - pos.sideToMove;
}

void unmakeNullMove(Position& pos) {
  const int p = --pos.ply;
  pos.sideToMove = 1 - pos.sideToMove;
  pos.hashKey ^= epKeys[pos.epSquare] ^ epKeys[pos.undo[p].epSquare];
  pos.epSquare = pos.undo[p].epSquare;
}

void reCalcDevelop(Position& pos) { pos.pstScore = freshPstScore(pos); }
