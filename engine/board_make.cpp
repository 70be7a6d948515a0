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

// The squares each colour's sliders reach through the empty square s
// (blockedAttacks for both colours at once). Only sliders that reach s
// take part, so the work is limited to the colours attacking s without
// reading their counts first: those reads would wait for the counts the
// previous make or unmake has just written. Different sliders reach
// different squares (each the far part of its own line), so the sets are
// gathered as "any colour" and "black" in registers, without choosing a
// slot per slider.
[[gnu::always_inline]] inline void linesThrough(const Position& pos, Square s, Bitboard reach[2]) {
  const Bitboard black = pos.colorBB[Black];
  const Bitboard queens = pos.pieceBB[Queen];
  Bitboard any = 0, ofBlack = 0;
  // The empty-board lines through s tell whether any slider can be on them.
  if (const Bitboard straight = pos.pieceBB[Rook] | queens; straight & straightRays[s]) {
    const Bitboard lines = fileAttacksFrom(pos, s) | rankAttacksFrom(pos, s);
    for (Bitboard sliders = lines & straight; sliders; sliders &= sliders - 1) {
      const Square a = lowestBit(sliders);
      const Bitboard far = lines & beyond[a][s];
      any |= far;
      ofBlack |= far & (Bitboard{0} - ((black >> a) & 1));
    }
  }
  if (const Bitboard diagonal = pos.pieceBB[Bishop] | queens; diagonal & diagonalRays[s]) {
    const Bitboard lines = diagAAttacksFrom(pos, s) | diagBAttacksFrom(pos, s);
    for (Bitboard sliders = lines & diagonal; sliders; sliders &= sliders - 1) {
      const Square a = lowestBit(sliders);
      const Bitboard far = lines & beyond[a][s];
      any |= far;
      ofBlack |= far & (Bitboard{0} - ((black >> a) & 1));
    }
  }
  reach[White] = any ^ ofBlack;
  reach[Black] = ofBlack;
}

// counts += plus1 - minus1 + plus2 - minus2 on one colour's 64 counts, in
// one pass over the eight files that first saves them into the undo record:
// make's copy of the counts then costs no loads of its own. Without Save
// the record holds them already (see changeBoardAgain) and only the counts
// change.
template <bool Save>
[[gnu::always_inline]] inline void saveAndApply(std::uint16_t* counts, std::uint16_t* saved, Bitboard plus1,
                                                Bitboard minus1, Bitboard plus2 = 0, Bitboard minus2 = 0) {
  if ((plus2 | minus2) == 0) {
    plus2 = plus1;
    minus2 = minus1;
    plus1 = minus1 = 0;
  }
  if ((plus1 | minus1) == 0) {
    if ((plus2 | minus2) == 0) {
      if constexpr (Save) std::memcpy(saved, counts, 64 * sizeof *counts);
      return;
    }
    for (int file = 0; file < 8; ++file) {
      const int shift = 8 * file;
      FileCounts block, a, b;
      std::memcpy(&block, counts + 8 * file, sizeof block);
      if constexpr (Save) std::memcpy(saved + 8 * file, &block, sizeof block);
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
    if constexpr (Save) std::memcpy(saved + 8 * file, &block, sizeof block);
    std::memcpy(&a, byteLanes.lanes[(plus1 >> shift) & 0xFF], sizeof a);
    std::memcpy(&b, byteLanes.lanes[(minus1 >> shift) & 0xFF], sizeof b);
    std::memcpy(&c, byteLanes.lanes[(plus2 >> shift) & 0xFF], sizeof c);
    std::memcpy(&d, byteLanes.lanes[(minus2 >> shift) & 0xFF], sizeof d);
    block += (a + c) - (b + d);
    std::memcpy(counts + 8 * file, &block, sizeof block);
  }
}

// pstPhase for a material total.
inline int phaseOf(int total) {
  const int phase = static_cast<int>(static_cast<unsigned>(total) / PhaseMaterialStep);
  return phase > MaxPstPhase ? MaxPstPhase : phase;
}

// saveAndApply for counts += plusA + plusB - minusA - minusB: when the two
// sets on each side share no square (nearly always), each side is one set
// and every file takes two table rows instead of four.
template <bool Save>
[[gnu::always_inline]] inline void saveAndApplyMerged(std::uint16_t* counts, std::uint16_t* saved,
                                                      Bitboard plusA, Bitboard minusA, Bitboard plusB,
                                                      Bitboard minusB) {
  if (((plusA & plusB) | (minusA & minusB)) == 0)
    return saveAndApply<Save>(counts, saved, plusA | plusB, minusA | minusB);
  saveAndApply<Save>(counts, saved, plusA, minusA, plusB, minusB);
}

// The plain moves are written out per colour (and the quiet ones per piece
// type): with both fixed, every count, table row and sign is a constant
// offset, which takes a large share of make's instructions away.
template <Color C>
constexpr int Sign = C == White ? 1 : -1;

template <Color C, PieceType T>
inline Bitboard attacksOf(const Position& pos, Square s) {
  if constexpr (T == Pawn) return pawnAttacks[C][s];
  else if constexpr (T == Knight) return knightAttacks[s];
  else if constexpr (T == King) return kingAttacks[s];
  else if constexpr (T == Rook) return rookAttacksFrom(pos, s);
  else if constexpr (T == Bishop) return bishopAttacksFrom(pos, s);
  else return rookAttacksFrom(pos, s) | bishopAttacksFrom(pos, s);
}

// Quiet move from -> to (to empty), with hash and attacks.
// Returns whether the opponent's counts changed.
template <Color C, PieceType T, bool Save>
inline bool quietMoveFast(Position& pos, UndoRecord& undo, Square from, Square to) {
  constexpr Color O = 1 - C;
  // The origin's value is read at the phase without the piece, the
  // destination's with it, as removing and adding the piece would.
  const int total = pos.material[White] + pos.material[Black];
  const int score = pos.pstScore - Sign<C> * pstTable[phaseOf(total - pieceValue[T])][C][T][from] +
                    Sign<C> * pstTable[phaseOf(total)][C][T][to];
  pos.board[from] = NoPiece;
  removeFromBitboards(pos, C, T, from);

  const Bitboard lost = attacksOf<C, T>(pos, from);
  const Bitboard gained = attacksOf<C, T>(pos, to);
  Bitboard opened[2], closed[2];
  linesThrough(pos, from, opened);
  linesThrough(pos, to, closed);
  saveAndApplyMerged<Save>(pos.attackCount[C], undo.attackCount[C], gained & ~lost, lost & ~gained, opened[C],
                           closed[C]);
  saveAndApply<Save>(pos.attackCount[O], undo.attackCount[O], opened[O], closed[O]);

  pos.board[to] = T;
  pos.pstScore = score;
  addToBitboards(pos, C, T, to);
  pos.hashKey ^= pieceKeys[C][T][from] ^ pieceKeys[C][T][to];
  pos.fromAttacks[pos.ply] = lost;
  pos.gainedAttacks[pos.ply] = gained & ~lost;
  return (opened[O] | closed[O]) != 0;
}

// Capture of the victim on to by the piece on from, with hash and attacks.
// Returns whether the opponent's counts changed.
template <Color C, bool Save>
inline bool captureFast(Position& pos, UndoRecord& undo, PieceType type, Square from, Square to,
                        PieceType victim) {
  constexpr Color O = 1 - C;
  const int total = pos.material[White] + pos.material[Black];
  const int phase = phaseOf(total - pieceValue[victim]);
  pos.pstScore += -Sign<C> * pstTable[phaseOf(total - pieceValue[type])][C][type][from] -
                  Sign<O> * pstTable[phase][O][victim][to] + Sign<C> * pstTable[phase][C][type][to];
  pos.board[from] = NoPiece;
  removeFromBitboards(pos, C, type, from);

  pos.board[to] = type;
  pos.material[O] -= pieceValue[victim];

  // The destination stays occupied: only the lines through the origin open.
  const Bitboard lost = pieceAttacks(pos, C, type, from);
  const Bitboard victimAttacks = pieceAttacks(pos, O, victim, to);
  const Bitboard gained = pieceAttacks(pos, C, type, to);
  Bitboard opened[2];
  linesThrough(pos, from, opened);
  saveAndApplyMerged<Save>(pos.attackCount[C], undo.attackCount[C], gained & ~lost, lost & ~gained, opened[C],
                           0);
  saveAndApply<Save>(pos.attackCount[O], undo.attackCount[O], opened[O], victimAttacks);

  pos.pieceBB[victim] &= ~squareMask[to];
  pos.colorBB[O] &= ~squareMask[to];
  pos.pieceBB[type] |= squareMask[to];
  pos.colorBB[C] |= squareMask[to];
  pos.hashKey ^= pieceKeys[C][type][from] ^ pieceKeys[O][victim][to] ^ pieceKeys[C][type][to];
  pos.fromAttacks[pos.ply] = lost;
  pos.gainedAttacks[pos.ply] = (victimAttacks | gained) & ~lost;
  return (opened[O] | victimAttacks) != 0;
}

constexpr int shortRight(Color c) { return c == White ? WhiteShort : BlackShort; }
constexpr int longRight(Color c) { return c == White ? WhiteLong : BlackLong; }

// Rook squares relative to the king's origin.
constexpr int ShortRookOffset = 24;                  // e1 -> h1
constexpr int LongRookOffset = 32;                   // e1 -> a1
constexpr int CastleKingStep = 16;                   // two files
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

namespace {

// Returns the colours whose attack counts changed (CountsOf bits).
template <Color C, bool Save>
[[gnu::noinline]] int changeBoardFor(Position& pos, Move m) {
  constexpr Color O = 1 - C;
  const Square from = moveFrom(m), to = moveTo(m);
  const PieceType piece = movePieceType(m), promotion = movePromotion(m);
  const int p = pos.ply;
  const Square oldEp = pos.epSquare;

  // 1. save what unmake copies back (the plain moves save the attack
  // counts as they update them; after a move from the same position the
  // record holds all of it but the piece taken)
  UndoRecord& undo = pos.undo[p];
  if constexpr (Save) {
    std::memcpy(undo.castleRights, pos.castleRights, sizeof undo.castleRights);
    undo.pstScore = pos.pstScore;
    undo.epSquare = oldEp;
    undo.hashKey = pos.hashKey;
  }

  // 2.-5. the move itself; en passant, promotions and castling step by step
  const bool enPassant = piece == Pawn && to == oldEp;
  const bool castling = piece == King && (to == from + CastleKingStep || to == from - CastleKingStep);
  PieceType captured;
  bool opponentChanged = true;
  if (promotion == NoPiece && !enPassant && !castling) {
    captured = pos.board[to];
    if (captured != NoPiece) {
      opponentChanged = captureFast<C, Save>(pos, undo, piece, from, to, captured);
    } else {
      switch (piece) {
        case Pawn: opponentChanged = quietMoveFast<C, Pawn, Save>(pos, undo, from, to); break;
        case Rook: opponentChanged = quietMoveFast<C, Rook, Save>(pos, undo, from, to); break;
        case Knight: opponentChanged = quietMoveFast<C, Knight, Save>(pos, undo, from, to); break;
        case Bishop: opponentChanged = quietMoveFast<C, Bishop, Save>(pos, undo, from, to); break;
        case Queen: opponentChanged = quietMoveFast<C, Queen, Save>(pos, undo, from, to); break;
        default: opponentChanged = quietMoveFast<C, King, Save>(pos, undo, from, to); break;
      }
    }
  } else {
    if constexpr (Save) std::memcpy(undo.attackCount, pos.attackCount, sizeof undo.attackCount);
    captured = specialMove(pos, C, piece, from, to, promotion, enPassant);
  }
  undo.captured = captured;

  // 7. a captured rook takes its castling right along, judged from where
  // the opponent's king stands now
  if (captured == Rook) {
    const Square king = pos.kingSquare[O];
    if (to == king + ShortRookOffset) clearCastleRight(pos, shortRight(O));
    else if (to == king - LongRookOffset) clearCastleRight(pos, longRight(O));
  }

  // 8. king, rook and pawn specials
  Square newEp = NoSquare;
  if (piece == King) {
    clearCastleRight(pos, shortRight(C));
    clearCastleRight(pos, longRight(C));
    pos.kingSquare[C] = to;
  } else if (piece == Rook) {
    if (from == RookHomes[C][0]) clearCastleRight(pos, longRight(C));
    else if (from == RookHomes[C][1]) clearCastleRight(pos, shortRight(C));
  } else if (piece == Pawn && to - from == (C == White ? 2 : -2)) {
    newEp = (from + to) / 2;
  }

  // 6. and 9. the old en-passant key out, the new one in (the key for 65
  // when there is none): nothing to do when they are the same
  pos.epSquare = newEp;
  if (newEp != oldEp) pos.hashKey ^= epKeys[oldEp] ^ epKeys[newEp];

  // 10. hand over the move
  pos.sideToMove = O;
  pos.moveHistory[p] = m;
  pos.ply = p + 1;
  return countsOf(C) | (opponentChanged ? countsOf(O) : 0);
}

}  // namespace

void changeBoard(Position& pos, Move m) {
  if (pos.sideToMove == White) changeBoardFor<White, true>(pos, m);
  else changeBoardFor<Black, true>(pos, m);
}

int changeBoardAgain(Position& pos, Move m) {
  return pos.sideToMove == White ? changeBoardFor<White, false>(pos, m)
                                 : changeBoardFor<Black, false>(pos, m);
}

namespace {

// Castling and promotions taken back step by step, out of line.
[[gnu::noinline]] void unmakeSpecial(Position& pos, Color side, PieceType piece, Square from, Square to,
                                     PieceType promotion, PieceType captured) {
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

// changed: the colours whose attack counts are copied back (CountsOf bits).
template <Color C>
[[gnu::noinline]] void unchangeBoardFor(Position& pos, int p, int changed) {
  constexpr Color O = 1 - C;
  const Move m = pos.moveHistory[p];
  const Square from = moveFrom(m), to = moveTo(m);
  const PieceType piece = movePieceType(m), promotion = movePromotion(m);
  const UndoRecord& undo = pos.undo[p];
  const PieceType captured = undo.captured;

  if (promotion == NoPiece &&
      !(piece == King && (to == from + CastleKingStep || to == from - CastleKingStep))) {
    // The common moves: the piece goes back and the victim returns, as the
    // primitives below would do it, in a few bit flips.
    const Bitboard back = squareMask[from], there = squareMask[to];
    pos.board[from] = piece;
    pos.colorBB[C] ^= back | there;
    pos.pieceBB[piece] ^= back | there;
    if (captured != NoPiece) {
      pos.board[to] = captured;
      pos.material[O] += pieceValue[captured];
      pos.colorBB[O] |= there;
      pos.pieceBB[captured] |= there;
      pos.occupiedRanks |= rankLayoutMask[from];
      pos.occupiedDiagA |= diagALayoutMask[from];
      pos.occupiedDiagB |= diagBLayoutMask[from];
    } else {
      pos.board[to] = NoPiece;
      pos.occupiedRanks ^= rankLayoutMask[from] | rankLayoutMask[to];
      pos.occupiedDiagA ^= diagALayoutMask[from] | diagALayoutMask[to];
      pos.occupiedDiagB ^= diagBLayoutMask[from] | diagBLayoutMask[to];
    }
    if (piece == King) pos.kingSquare[C] = from;
  } else {
    unmakeSpecial(pos, C, piece, from, to, promotion, captured);
  }

  if (changed == AllCounts) {
    std::memcpy(pos.attackCount, undo.attackCount, sizeof pos.attackCount);
  } else {
    // One colour: the other's counts were not touched by make.
    const Color c = changed == countsOf(White) ? White : Black;
    std::memcpy(pos.attackCount[c], undo.attackCount[c], sizeof pos.attackCount[c]);
  }
  std::memcpy(pos.castleRights, undo.castleRights, sizeof pos.castleRights);
  pos.pstScore = undo.pstScore;
  pos.epSquare = undo.epSquare;
  pos.hashKey = undo.hashKey;

  // An en-passant capture: the pawn taken was restored on the capture
  // square and goes back beside it.
  if (captured == Pawn && undo.epSquare == to)
    moveAt(pos, O, Pawn, to, C == Black ? to + 1 : to - 1, false, false);
}

}  // namespace

void unchangeBoard(Position& pos) {
  const int p = --pos.ply;
  const Color side = pos.sideToMove = 1 - pos.sideToMove;
  if (side == White) unchangeBoardFor<White>(pos, p, AllCounts);
  else unchangeBoardFor<Black>(pos, p, AllCounts);
}

void unchangeBoard(Position& pos, int changedCounts) {
  const int p = --pos.ply;
  const Color side = pos.sideToMove = 1 - pos.sideToMove;
  if (side == White) unchangeBoardFor<White>(pos, p, changedCounts);
  else unchangeBoardFor<Black>(pos, p, changedCounts);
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
