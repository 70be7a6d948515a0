/*
 * Recomputes a position's derived state from its square array and compares it with what make,
 * makeNullMove and unmake left behind. takeSnapshot has to run before the move, because the three
 * after-checks judge the position against that copy. checkAfterMake first runs checkPlacement,
 * then replays the move on the old board and works out the undo entry, rights, en-passant square
 * and key it should give, while checkAfterUnmake simply compares with the snapshot. Each check
 * returns at its first mismatch, so later tests can rely on what earlier ones proved.
 */
#include "verify.h"

#include <algorithm>
#include <cstring>

#include "bitboard.h"
#include "evaluate.h"

namespace {

constexpr int PhaseMaterial = 1024;
// Squares run up a file before going to the next, so a square is file * 8 + rank: 32 is e1 and 39
// is e8. Rights 0 and 1 are White's with the a-rook and h-rook, 2 and 3 Black's.
constexpr Square KingHome[4] = {32, 32, 39, 39};  // by castling right
constexpr Square RookHome[4] = {0, 56, 7, 63};
constexpr Color RightColor[4] = {White, White, Black, Black};

// Square 34 is file 4, rank 2, and prints as e3. A value off the board prints as a plain number,
// so a message can still show it.
std::string squareName(Square s) {
  if (s < 0 || s > 63) return "square " + std::to_string(s);
  return std::string{static_cast<char>('a' + fileOf(s)), static_cast<char>('1' + rankOf(s))};
}

// One phase per 1024 points of both sides' material, capped at the last phase: 3000 / 1024 gives
// phase 2 if PhaseCount is above 2.
int phaseOfTotal(int total) { return std::min(PhaseCount - 1, total / PhaseMaterial); }

// Attack set of a piece on s over a square array, by walking the rays.
Bitboard walkedAttacks(const std::int32_t board[64], Color c, PieceType type, Square s) {
  static constexpr int Straight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  static constexpr int Diagonal[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  static constexpr int KnightJumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                            {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  const int file = fileOf(s);
  const int rank = rankOf(s);
  Bitboard attacks = 0;
  // File and rank are tested apart because the square number alone would wrap: one rank up from e8
  // (39) is 40, which is f1.
  const auto step = [&](int df, int dr) {
    const int f = file + df;
    const int r = rank + dr;
    if (f >= 0 && f < 8 && r >= 0 && r < 8) attacks |= Bitboard{1} << squareOf(f, r);
  };
  const auto slide = [&](const int(*directions)[2]) {
    for (int d = 0; d < 4; ++d) {
      for (int f = file + directions[d][0], r = rank + directions[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
           f += directions[d][0], r += directions[d][1]) {
        // The first occupied square is added before the ray stops, whatever its colour. Defended
        // friends therefore count as attacked, as attackCount expects.
        attacks |= Bitboard{1} << squareOf(f, r);
        if (board[squareOf(f, r)] != NoPiece) break;
      }
    }
  };
  switch (type) {
    case Pawn:
      // Only the two capture squares belong to a pawn's attack set, even when they are empty; its
      // forward moves do not.
      step(-1, c == White ? 1 : -1);
      step(1, c == White ? 1 : -1);
      break;
    case Knight:
      for (const auto& jump : KnightJumps) step(jump[0], jump[1]);
      break;
    case King:
      for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
          if (df || dr) step(df, dr);
      break;
    case Rook: slide(Straight); break;
    case Bishop: slide(Diagonal); break;
    case Queen:
      slide(Straight);
      slide(Diagonal);
      break;
    default: break;
  }
  return attacks;
}

// Meaningful for occupied squares only: an empty one comes out Black, so callers must also look at
// the piece type.
Color colorOn(Bitboard white, Square s) { return (white >> s) & 1 ? White : Black; }

template <typename T>
bool sameArray(const T* a, const T* b, std::size_t n) {
  return std::equal(a, a + n, b);
}

// The attack counts are compared as one run of 2 * 64 = 128 numbers.
bool sameUndo(const UndoRecord& a, const UndoRecord& b) {
  return a.pstScore == b.pstScore && a.captured == b.captured && a.epSquare == b.epSquare &&
         a.hashKey == b.hashKey && sameArray(a.castleRights, b.castleRights, 4) &&
         sameArray(&a.attackCount[0][0], &b.attackCount[0][0], 128);
}

std::string attackCountMismatch(const std::uint16_t actual[2][64], const std::uint16_t expected[2][64]) {
  for (Color c : {White, Black}) {
    for (Square s = 0; s < 64; ++s) {
      if (actual[c][s] != expected[c][s])
        return std::string(c == White ? "white" : "black") + " attackCount on " + squareName(s) + " is " +
               std::to_string(actual[c][s]) + ", expected " + std::to_string(expected[c][s]);
    }
  }
  return {};
}

}  // namespace

void takeSnapshot(const Position& pos, PositionSnapshot& snap) {
  std::memcpy(snap.board, pos.board, sizeof snap.board);
  std::memcpy(snap.colorBB, pos.colorBB, sizeof snap.colorBB);
  snap.occupiedRanks = pos.occupiedRanks;
  snap.occupiedDiagA = pos.occupiedDiagA;
  snap.occupiedDiagB = pos.occupiedDiagB;
  std::memcpy(snap.pieceBB, pos.pieceBB, sizeof snap.pieceBB);
  std::memcpy(snap.kingSquare, pos.kingSquare, sizeof snap.kingSquare);
  std::memcpy(snap.attackCount, pos.attackCount, sizeof snap.attackCount);
  snap.engineSide = pos.engineSide;
  snap.sideToMove = pos.sideToMove;
  std::memcpy(snap.castleRights, pos.castleRights, sizeof snap.castleRights);
  snap.epSquare = pos.epSquare;
  snap.ply = pos.ply;
  snap.ttAge = pos.ttAge;
  snap.hashKey = pos.hashKey;
  std::memcpy(snap.material, pos.material, sizeof snap.material);
  snap.pstScore = pos.pstScore;
  // Entries 0 to ply - 1 are kept. The entry at ply is left out because make writes its own record
  // there and unmake need not restore it. The clamp keeps a corrupt ply from reading outside the
  // arrays.
  const int n = std::clamp(pos.ply, 0, MaxPly);
  snap.fromAttacks.assign(pos.fromAttacks, pos.fromAttacks + n);
  snap.gainedAttacks.assign(pos.gainedAttacks, pos.gainedAttacks + n);
  snap.moveHistory.assign(pos.moveHistory, pos.moveHistory + n);
  snap.undo.assign(pos.undo, pos.undo + n);
  snap.checkHistory.assign(pos.checkHistory, pos.checkHistory + n);
  snap.bestCapture.assign(pos.bestCapture, pos.bestCapture + n);
}

std::string checkPlacement(const Position& pos) {
  if (pos.colorBB[White] & pos.colorBB[Black]) return "colorBB entries overlap";
  Bitboard ranks = 0, diagA = 0, diagB = 0;
  int kings[2] = {0, 0};
  int material[2] = {0, 0};
  std::uint16_t counts[2][64] = {};
  for (Square s = 0; s < 64; ++s) {
    const PieceType type = pos.board[s];
    const Bitboard bit = Bitboard{1} << s;
    const bool white = pos.colorBB[White] & bit;
    const bool black = pos.colorBB[Black] & bit;
    // This must come before the type is used as an index into pieceValue below.
    if (type < NoPiece || type > King) return "board holds " + std::to_string(type) + " on " + squareName(s);
    // Tests both directions: the bit of the piece on the square must be set and that of every
    // other type clear. On an empty square all of them must be clear.
    for (PieceType t = Pawn; t <= King; ++t) {
      if (((pos.pieceBB[t] & bit) != 0) != (t == type))
        return "pieceBB[" + std::to_string(t) + "] disagrees with board on " + squareName(s);
    }
    if (type == NoPiece) {
      if (white || black) return "colorBB holds empty square " + squareName(s);
      continue;
    }
    if (!white && !black) return "piece on " + squareName(s) + " has no colour";
    const Color c = white ? White : Black;
    ranks |= Bitboard{1} << whichFileRankSwap(s);
    diagA |= Bitboard{1} << diagABit[s];
    diagB |= Bitboard{1} << diagBBit[s];
    material[c] += pieceValue[type];
    if (type == King) {
      ++kings[c];
      // A second king of one colour fails here, since kingSquare can name only one of them. A
      // missing king gets through the loop and is caught by the count after it.
      if (pos.kingSquare[c] != s) return "kingSquare disagrees with the king on " + squareName(s);
    }
    // Adds one attacker to each square in the set; a &= a - 1 drops the lowest bit, so the loop
    // runs once per attacked square.
    for (Bitboard a = walkedAttacks(pos.board, c, type, s); a; a &= a - 1) ++counts[c][lowestBit(a)];
  }
  if (pos.occupiedRanks != ranks) return "occupiedRanks disagrees with the placement";
  if (pos.occupiedDiagA != diagA) return "occupiedDiagA disagrees with the placement";
  if (pos.occupiedDiagB != diagB) return "occupiedDiagB disagrees with the placement";
  if (kings[White] != 1 || kings[Black] != 1) return "not exactly one king per side";
  for (Color c : {White, Black}) {
    if (pos.material[c] != material[c])
      return "material[" + std::to_string(c) + "] is " + std::to_string(pos.material[c]) + ", expected " +
             std::to_string(material[c]);
  }
  if (std::string problem = attackCountMismatch(pos.attackCount, counts); !problem.empty()) return problem;
  for (int right = 0; right < 4; ++right) {
    const std::uint8_t value = pos.castleRights[right];
    if (value > 1) return "castleRights[" + std::to_string(right) + "] is " + std::to_string(value);
    const Color c = RightColor[right];
    const Bitboard own = pos.colorBB[c];
    // Only a right that is set is tested. A cleared one proves nothing, as king and rook may have
    // moved and come back.
    if (value && !(pos.board[KingHome[right]] == King && (own >> KingHome[right] & 1) &&
                   pos.board[RookHome[right]] == Rook && (own >> RookHome[right] & 1)))
      return "castleRights[" + std::to_string(right) + "] set without king and rook at home";
  }
  if (pos.epSquare != NoSquare && (pos.epSquare < 0 || pos.epSquare > 63))
    return "epSquare out of range: " + std::to_string(pos.epSquare);
  return {};
}

// The sum is from White's view: White's table values are added and Black's subtracted, all taken
// at the one phase that the present material gives.
std::string checkPstScore(const Position& pos) {
  const int phase = phaseOfTotal(pos.material[White] + pos.material[Black]);
  int fresh = 0;
  for (Square s = 0; s < 64; ++s) {
    const PieceType type = pos.board[s];
    if (type == NoPiece) continue;
    const Color c = colorOn(pos.colorBB[White], s);
    fresh += c == White ? pstTable[phase][White][type][s] : -pstTable[phase][Black][type][s];
  }
  if (fresh == pos.pstScore) return {};
  return "pstScore is " + std::to_string(pos.pstScore) + ", a fresh sum gives " + std::to_string(fresh);
}

// Call this before make, since it reads the board and en-passant square the move starts from. It
// collects the lowest and highest material total reached on the way; as the phase never falls when
// the total rises, testing these two covers every total between. From 3000, a low of 2500 stays in
// phase 2, but 2040 drops to phase 1 and gives false.
bool keepsPstPhase(const Position& pos, Move m) {
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const PieceType piece = movePieceType(m);
  const PieceType promotion = movePromotion(m);
  const int total = pos.material[White] + pos.material[Black];
  const int moverValue = piece <= King ? pieceValue[piece] : 0;
  // The material totals at which make takes the phase for its updates.
  int low = total;
  int high = total;
  const auto seen = [&](int t) {
    low = std::min(low, t);
    high = std::max(high, t);
  };
  int after = total;
  // The victim is not on the target square, so the board test below would miss it. A pawn push
  // cannot land here: the pawn that just made the double step stands in its way.
  if (piece == Pawn && to == pos.epSquare) {
    seen(total - pieceValue[Pawn]);
    after = total - pieceValue[Pawn];
  } else if (pos.board[to] != NoPiece) {
    // The mover's value is off the total for a moment, so even a quiet move can dip into a lower
    // phase.
    seen(total - moverValue);
    after = total - pieceValue[pos.board[to]];
  } else {
    seen(total - moverValue);
  }
  seen(after);
  // The pawn leaves the total before the new piece joins it, so both the dip and the final total
  // count.
  if (promotion != NoPiece) {
    seen(after - pieceValue[Pawn]);
    seen(after - pieceValue[Pawn] + pieceValue[promotion]);
  }
  // A king moving 16 squares in number has crossed two files, which is castling; the rook is then
  // lifted as well.
  if (piece == King && (to == from + 16 || to == from - 16)) seen(after - pieceValue[Rook]);
  return phaseOfTotal(low) == phaseOfTotal(total) && phaseOfTotal(high) == phaseOfTotal(total);
}

// Pass comparePst only when keepsPstPhase was true for the move and pstScore was right before it,
// or a correct make can fail the last test.
std::string checkAfterMake(const PositionSnapshot& before, const Position& pos, Move m, bool comparePst) {
  if (std::string problem = checkPlacement(pos); !problem.empty()) return problem;
  const int p = before.ply;
  if (pos.ply != p + 1) return "ply is " + std::to_string(pos.ply) + ", expected " + std::to_string(p + 1);
  if (pos.sideToMove != 1 - before.sideToMove) return "side to move did not change";
  if (pos.moveHistory[p] != m) return "moveHistory does not hold the move";

  // The placement the move should give.
  const Color c = before.sideToMove;
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const PieceType piece = movePieceType(m);
  const PieceType promotion = movePromotion(m);
  std::int32_t board[64];
  std::memcpy(board, before.board, sizeof board);
  Bitboard white = before.colorBB[White];
  // Tracks White's squares only. Black needs no set of its own, because checkPlacement has shown
  // that each piece has exactly one colour.
  const auto put = [&](Square s, PieceType type, Color color) {
    board[s] = type;
    if (type != NoPiece && color == White) white |= Bitboard{1} << s;
    else white &= ~(Bitboard{1} << s);
  };
  PieceType captured = before.board[to];
  // The captured pawn stands one rank behind the target as the mover sees it: White taking on e6
  // (37) removes the pawn on e5 (36).
  if (piece == Pawn && to == before.epSquare) {
    captured = Pawn;
    put(to + (c == White ? -1 : 1), NoPiece, c);
  }
  put(from, NoPiece, c);
  put(to, promotion != NoPiece ? promotion : piece, c);
  const bool castling = piece == King && (to == from + 16 || to == from - 16);
  if (castling) {
    // From e1 (32) to g1 (48) the rook goes from 56 to 40, h1 to f1; to c1 (16) it goes from 0 to
    // 24, a1 to d1.
    const Square rookFrom = to > from ? from + 24 : from - 32;
    put(rookFrom, NoPiece, c);
    put(to > from ? from + 8 : from - 8, Rook, c);
  }
  for (Square s = 0; s < 64; ++s) {
    const bool wasWhite = (white >> s) & 1;
    const bool isWhite = (pos.colorBB[White] >> s) & 1;
    // Colour is compared on occupied squares only, since the colour read for an empty one means
    // nothing.
    if (board[s] != pos.board[s] || (board[s] != NoPiece && wasWhite != isWhite))
      return "placement on " + squareName(s) + " is not what the move gives";
  }

  const UndoRecord& undo = pos.undo[p];
  if (undo.captured != captured) return "undo.captured is " + std::to_string(undo.captured);
  if (undo.epSquare != before.epSquare || undo.hashKey != before.hashKey ||
      undo.pstScore != before.pstScore || !sameArray(undo.castleRights, before.castleRights, 4) ||
      !sameArray(&undo.attackCount[0][0], &before.attackCount[0][0], 128))
    return "undo record does not hold the state before the move";

  // Starts from the old key and XORs out what left a square and in what arrived, so captures,
  // promotions and castling need no cases of their own. The side to move adds no key.
  HashKey expectedKey = before.hashKey;
  for (Square s = 0; s < 64; ++s) {
    const PieceType oldType = before.board[s];
    const PieceType newType = pos.board[s];
    const Color oldColor = colorOn(before.colorBB[White], s);
    const Color newColor = colorOn(pos.colorBB[White], s);
    if (oldType == newType && (oldType == NoPiece || oldColor == newColor)) continue;
    if (oldType != NoPiece) expectedKey ^= pieceKeys[oldColor][oldType][s];
    if (newType != NoPiece) expectedKey ^= pieceKeys[newColor][newType][s];
  }

  for (int right = 0; right < 4; ++right) {
    // A move onto a rook's home square clears the right too, because it captures the rook there. A
    // right already lost stays lost and must not change the key again.
    const bool touched = from == KingHome[right] || from == RookHome[right] || to == RookHome[right];
    const std::uint8_t expected = before.castleRights[right] && !touched;
    if (pos.castleRights[right] != expected)
      return "castleRights[" + std::to_string(right) + "] is " + std::to_string(pos.castleRights[right]) +
             ", expected " + std::to_string(expected);
    if (before.castleRights[right] && !expected) expectedKey ^= castleKeys[right];
  }

  const bool doubleStep = piece == Pawn && (to == from + 2 || to == from - 2);
  // The square passed over lies midway: e2 (33) to e4 (35) gives 34, e3. It is expected after
  // every double step, whether or not an enemy pawn could capture.
  const Square expectedEp = doubleStep ? (from + to) / 2 : NoSquare;
  if (pos.epSquare != expectedEp)
    return "epSquare is " + squareName(pos.epSquare) + ", expected " + squareName(expectedEp);
  // NoSquare has a key of its own, so the old key goes out and the new one in without a test;
  // equal squares cancel.
  expectedKey ^= epKeys[before.epSquare] ^ epKeys[pos.epSquare];
  if (pos.hashKey != expectedKey) return "hashKey differs from the old key XOR the keys of what changed";

  if (!castling) {
    const Bitboard fromSet = walkedAttacks(before.board, c, piece, from);
    if (pos.fromAttacks[p] != fromSet) return "fromAttacks is not the mover's attack set at its origin";
    // The gained set is compared for moves without a capture and for promotions; other captures,
    // en passant included, are passed over. Squares attacked from the origin already do not count
    // as gained.
    if (captured == NoPiece || promotion != NoPiece) {
      const PieceType arrived = promotion != NoPiece ? promotion : piece;
      if (pos.gainedAttacks[p] != (walkedAttacks(pos.board, c, arrived, to) & ~fromSet))
        return "gainedAttacks is not the new attack set at the destination";
    }
  }
  if (comparePst) return checkPstScore(pos);
  return {};
}

std::string checkAfterNullMove(const PositionSnapshot& before, const Position& pos) {
  const int p = before.ply;
  if (pos.ply != p + 1 || pos.sideToMove != 1 - before.sideToMove) return "null move: ply or side wrong";
  if (pos.moveHistory[p] != NullMove) return "null move: moveHistory does not hold the null move";
  if (pos.fromAttacks[p] != 0 || pos.gainedAttacks[p] != 0)
    return "null move: attack sets of the ply not cleared";
  // Only these two fields of the undo record are tested, as a null move stores no key in it.
  if (pos.undo[p].epSquare != before.epSquare || pos.undo[p].captured != NoPiece)
    return "null move: undo record wrong";
  if (pos.epSquare != NoSquare) return "null move: epSquare not cleared";
  if (pos.hashKey != (before.hashKey ^ epKeys[before.epSquare] ^ epKeys[NoSquare]))
    return "null move: hashKey differs from the old key with the en-passant key changed";
  if (!sameArray(pos.board, before.board, 64) || !sameArray(pos.colorBB, before.colorBB, 2) ||
      !sameArray(&pos.attackCount[0][0], &before.attackCount[0][0], 128) || pos.pstScore != before.pstScore ||
      !sameArray(pos.material, before.material, 2) || !sameArray(pos.castleRights, before.castleRights, 4))
    return "null move: the placement or the counts changed";
  return {};
}

std::string checkAfterUnmake(const PositionSnapshot& before, const Position& pos) {
  if (!sameArray(pos.board, before.board, 64)) return "board not restored";
  // Entry 0 of pieceBB stands for no piece and is skipped.
  if (!sameArray(pos.colorBB, before.colorBB, 2) || !sameArray(pos.pieceBB + 1, before.pieceBB + 1, 6) ||
      pos.occupiedRanks != before.occupiedRanks || pos.occupiedDiagA != before.occupiedDiagA ||
      pos.occupiedDiagB != before.occupiedDiagB)
    return "bitboards not restored";
  if (!sameArray(pos.kingSquare, before.kingSquare, 2)) return "kingSquare not restored";
  if (std::string problem = attackCountMismatch(pos.attackCount, before.attackCount); !problem.empty())
    return "after unmake " + problem;
  if (pos.engineSide != before.engineSide || pos.sideToMove != before.sideToMove) return "sides not restored";
  if (!sameArray(pos.castleRights, before.castleRights, 4)) return "castleRights not restored";
  if (pos.epSquare != before.epSquare) return "epSquare not restored";
  if (pos.ply != before.ply || pos.ttAge != before.ttAge) return "ply or ttAge not restored";
  if (pos.hashKey != before.hashKey) return "hashKey not restored";
  if (!sameArray(pos.material, before.material, 2)) return "material not restored";
  if (pos.pstScore != before.pstScore) return "pstScore not restored";
  // The per-ply vectors were all filled to the same length, so the size of one bounds them all. A
  // difference here means that make or unmake wrote to an earlier ply.
  for (int q = 0; q < static_cast<int>(before.undo.size()); ++q) {
    if (pos.fromAttacks[q] != before.fromAttacks[q] || pos.gainedAttacks[q] != before.gainedAttacks[q] ||
        pos.moveHistory[q] != before.moveHistory[q] || !sameUndo(pos.undo[q], before.undo[q]) ||
        pos.checkHistory[q] != before.checkHistory[q] || pos.bestCapture[q] != before.bestCapture[q])
      return "per-ply entry " + std::to_string(q) + " below ply changed";
  }
  return {};
}
