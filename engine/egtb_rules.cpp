/*
 * Chess rules for tablebase positions: setting up, attack and legality tests, making moves forward
 * and taking them back. A position keeps its men twice, as a dense piece array and as a board
 * holding each man's array index or -1, and place, removeAt and relocate change both together.
 * tbLegalMoves collects candidates, plays each on a copy through tbMakeMove and drops those that
 * leave the own king attacked. tbUnmoves steps back and keeps what tbLegal accepts. Color 0 moves
 * up the board, and squares are rank * 8 + file.
 */
#include "egtb_rules.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// In this table and the next three, each pair is a file step followed by a rank step.
constexpr int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int RookDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BishopDirections[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int PromotionKinds[4] = {TbQueen, TbRook, TbBishop, TbKnight};

constexpr int fileOf(int sq) { return sq & 7; }
constexpr int rankOf(int sq) { return sq >> 3; }
constexpr bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
constexpr int forward(int color) { return color == 0 ? 1 : -1; }
// Rank where a colour's pawns start, and the one they promote on.
constexpr int homeRank(int color) { return color == 0 ? 1 : 6; }
constexpr int lastRank(int color) { return color == 0 ? 7 : 0; }

// With no king of that color the answer is TbNoSquare, which tbInCheck takes as not in check and
// tbLegal as illegal.
int kingOf(const TbPosition& pos, int color) {
  for (int i = 0; i < pos.count; ++i)
    if (pos.pieces[i].kind == TbKing && pos.pieces[i].color == color) return pos.pieces[i].square;
  return TbNoSquare;
}

// Steps of a leaper or the directions of a slider, for one kind.
void lines(int kind, const int (*&steps)[2], int& count, bool& sliding) {
  sliding = false;
  count = 8;
  switch (kind) {
    case TbKnight: steps = KnightSteps; break;
    case TbKing: steps = KingSteps; break;
    case TbBishop:
      steps = BishopDirections;
      count = 4;
      sliding = true;
      break;
    case TbRook:
      steps = RookDirections;
      count = 4;
      sliding = true;
      break;
    // Any kind not named above gets the queen's eight directions, so callers must deal with pawns
    // before calling.
    default:
      steps = KingSteps;
      sliding = true;
      break;  // queen
  }
}

// The square must be empty and the array must have room; tbSetUp tests both first.
void place(TbPosition& pos, int kind, int color, int square) {
  pos.pieces[pos.count] = {static_cast<std::int8_t>(kind), static_cast<std::int8_t>(color),
                           static_cast<std::int8_t>(square)};
  pos.board[square] = static_cast<std::int8_t>(pos.count++);
}

// Fills the gap with the last man so the array stays dense. Removing index 1 of 4 moves man 3 to
// index 1 and corrects its board entry, so array indices taken earlier may no longer hold.
void removeAt(TbPosition& pos, int square) {
  const int i = pos.board[square];
  pos.board[square] = -1;
  const int last = --pos.count;
  if (i != last) {
    pos.pieces[i] = pos.pieces[last];
    pos.board[pos.pieces[i].square] = static_cast<std::int8_t>(i);
  }
}

// The target must already be empty: a man still there would stay in the array while its board
// entry was overwritten.
void relocate(TbPosition& pos, int from, int to) {
  const int i = pos.board[from];
  pos.board[from] = -1;
  pos.board[to] = static_cast<std::int8_t>(i);
  pos.pieces[i].square = static_cast<std::int8_t>(to);
}

}  // namespace

// The first list becomes color 0. Negative slots are skipped; a square above 63, a square used
// twice or too many men gives false and leaves the position half filled. Chess legality is not
// tested here, that is tbLegal's part.
bool tbSetUp(TbPosition& pos, const int* first, const int* second, int sideToMove) {
  pos.count = 0;
  // Filling with 0xFF bytes makes each signed entry -1, the mark of an empty square.
  std::memset(pos.board, -1, sizeof pos.board);
  pos.sideToMove = sideToMove;
  pos.epSquare = TbNoSquare;
  const int* lists[2] = {first, second};
  for (int color = 0; color < 2; ++color) {
    for (int slot = 0; slot < TbListSize; ++slot) {
      const int square = lists[color][slot];
      if (square < 0) continue;
      if (square > 63 || pos.board[square] >= 0 || pos.count == TbMaxMen) return false;
      // Three slots per kind, so slot 10 gives 10 / 3 = 3, a rook.
      place(pos, slot == TbKingSlot ? TbKing : slot / TbSlotsPerType, color, square);
    }
  }
  return true;
}

// Squares come out in array order, not sorted; tbIndexOf orders each group itself.
void tbPieceLists(const TbPosition& pos, int firstColor, int* first, int* second) {
  for (int i = 0; i < TbListSize; ++i) first[i] = second[i] = TbNoSquare;
  int used[2][TbPieceKinds] = {};
  for (int i = 0; i < pos.count; ++i) {
    const TbPiece& p = pos.pieces[i];
    int* list = p.color == firstColor ? first : second;
    if (p.kind == TbKing) {
      list[TbKingSlot] = p.square;
    } else {
      int& n = used[p.color == firstColor ? 0 : 1][p.kind];
      // A fourth man of one kind is counted but not written, as it would run into the next kind's
      // slots.
      if (n < TbSlotsPerType) list[p.kind * TbSlotsPerType + n] = p.square;
      ++n;
    }
  }
}

// Fills ten counters, color 0 first and kings left out: a color 1 rook counts at 1 * 5 + 3 = 8.
void tbMaterial(const TbPosition& pos, int* counters) {
  for (int i = 0; i < 2 * TbPieceKinds; ++i) counters[i] = 0;
  for (int i = 0; i < pos.count; ++i) {
    const TbPiece& p = pos.pieces[i];
    if (p.kind != TbKing) ++counters[p.color * TbPieceKinds + p.kind];
  }
}

// Goes through the men of byColor and tests each against the square. What stands on the square
// itself plays no part, so it may be empty or hold either color.
bool tbAttacked(const TbPosition& pos, int square, int byColor) {
  const int f = fileOf(square), r = rankOf(square);
  for (int i = 0; i < pos.count; ++i) {
    const TbPiece& p = pos.pieces[i];
    if (p.color != byColor) continue;
    const int pf = fileOf(p.square), pr = rankOf(p.square);
    const int df = f - pf, dr = r - pr;
    switch (p.kind) {
      case TbPawn:
        if (dr == forward(byColor) && (df == 1 || df == -1)) return true;
        break;
      case TbKnight:
        if ((std::abs(df) == 1 && std::abs(dr) == 2) || (std::abs(df) == 2 && std::abs(dr) == 1)) return true;
        break;
      case TbKing:
        if ((df != 0 || dr != 0) && std::abs(df) <= 1 && std::abs(dr) <= 1) return true;
        break;
      default: {
        const bool straight = df == 0 || dr == 0;
        const bool diagonal = std::abs(df) == std::abs(dr);
        if ((df == 0 && dr == 0) || !(straight || diagonal)) break;
        if (p.kind != TbQueen && p.kind != (straight ? TbRook : TbBishop)) break;
        const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        bool clear = true;
        // Walks from the slider towards the target and looks only at the squares between. A rook
        // on a1 aiming at a4 tests a2 and a3; neighbouring squares leave the loop empty.
        for (int cf = pf + sf, cr = pr + sr; cf != f || cr != r; cf += sf, cr += sr)
          if (pos.board[cr * 8 + cf] >= 0) {
            clear = false;
            break;
          }
        if (clear) return true;
      }
    }
  }
  return false;
}

bool tbInCheck(const TbPosition& pos, int color) {
  const int king = kingOf(pos, color);
  return king != TbNoSquare && tbAttacked(pos, king, 1 - color);
}

// The side to move may be in check, but the side that has just moved may not.
bool tbLegal(const TbPosition& pos) {
  for (int i = 0; i < pos.count; ++i) {
    const TbPiece& p = pos.pieces[i];
    if (p.kind == TbPawn && (rankOf(p.square) == 0 || rankOf(p.square) == 7)) return false;
  }
  const int a = kingOf(pos, 0), b = kingOf(pos, 1);
  if (a == TbNoSquare || b == TbNoSquare) return false;
  if (std::abs(fileOf(a) - fileOf(b)) <= 1 && std::abs(rankOf(a) - rankOf(b)) <= 1) return false;
  return !tbInCheck(pos, 1 - pos.sideToMove);
}

// Works on a copy and does not test legality; the move must start from an occupied square.
TbPosition tbMakeMove(const TbPosition& pos, const TbMove& move) {
  TbPosition next = pos;
  const int color = pos.sideToMove;
  const TbPiece mover = pos.pieces[pos.board[move.from]];
  if (move.capture) {
    int victim = move.to;
    // In en passant the target is empty and the victim stands one rank behind it: white e5 to d6
    // (43) removes the pawn on 43 - 8 = 35, d5.
    if (mover.kind == TbPawn && move.to == pos.epSquare && pos.board[move.to] < 0)
      victim = move.to - 8 * forward(color);
    // Must come before relocate, which would overwrite the victim's board entry.
    removeAt(next, victim);
  }
  relocate(next, move.from, move.to);
  // The index is read from the board again because removeAt may have shifted the pawn in the
  // array.
  if (move.promotion >= 0) next.pieces[next.board[move.to]].kind = move.promotion;
  // The square passed over, e2 (12) giving 20, e3. It is set after each double step, whether or
  // not a pawn can capture there.
  next.epSquare = move.doubleStep ? move.from + 8 * forward(color) : TbNoSquare;
  next.sideToMove = 1 - color;
  return next;
}

// Returns the number of legal moves; when after is given, after[i] is the position reached by
// moves[i]. Zero means mate or stalemate, which tbInCheck tells apart. Castling is not generated.
int tbLegalMoves(const TbPosition& pos, TbMove* moves, TbPosition* after) {
  const int color = pos.sideToMove;
  TbMove candidates[TbMaxMoves];
  int n = 0;
  auto add = [&](int from, int to, int promotion, bool capture, bool doubleStep) {
    candidates[n++] = {static_cast<std::int8_t>(from), static_cast<std::int8_t>(to),
                       static_cast<std::int8_t>(promotion), capture, doubleStep};
  };
  auto addPawn = [&](int from, int to, bool capture) {
    if (rankOf(to) == lastRank(color)) {
      for (int kind : PromotionKinds) add(from, to, kind, capture, false);
    } else {
      add(from, to, -1, capture, false);
    }
  };
  for (int i = 0; i < pos.count; ++i) {
    const TbPiece& p = pos.pieces[i];
    if (p.color != color) continue;
    const int f = fileOf(p.square), r = rankOf(p.square);
    if (p.kind == TbPawn) {
      // Relies on no pawn standing on its last rank, where r1 would leave the board; tbLegal
      // rejects such positions.
      const int r1 = r + forward(color);
      if (pos.board[r1 * 8 + f] < 0) {
        addPawn(p.square, r1 * 8 + f, false);
        const int r2 = r1 + forward(color);
        if (r == homeRank(color) && pos.board[r2 * 8 + f] < 0) add(p.square, r2 * 8 + f, -1, false, true);
      }
      for (int df : {-1, 1}) {
        if (!onBoard(f + df, r1)) continue;
        const int to = r1 * 8 + f + df;
        const int occupant = pos.board[to];
        // An occupied square needs an enemy man, an empty one must be the en passant square.
        if (occupant >= 0 ? pos.pieces[occupant].color != color : to == pos.epSquare)
          addPawn(p.square, to, true);
      }
      continue;
    }
    const int(*steps)[2];
    int count;
    bool sliding;
    lines(p.kind, steps, count, sliding);
    for (int d = 0; d < count; ++d) {
      for (int cf = f + steps[d][0], cr = r + steps[d][1]; onBoard(cf, cr);
           cf += steps[d][0], cr += steps[d][1]) {
        const int occupant = pos.board[cr * 8 + cf];
        if (occupant >= 0) {
          if (pos.pieces[occupant].color != color) add(p.square, cr * 8 + cf, -1, true, false);
          break;
        }
        add(p.square, cr * 8 + cf, -1, false, false);
        if (!sliding) break;
      }
    }
  }
  int legal = 0;
  for (int i = 0; i < n; ++i) {
    const TbPosition next = tbMakeMove(pos, candidates[i]);
    // Testing the finished position covers pins, king steps into attack and lines opened by en
    // passant alike.
    if (tbInCheck(next, color)) continue;
    if (after != nullptr) after[legal] = next;
    moves[legal++] = candidates[i];
  }
  return legal;
}

// Undoes only quiet moves of the side that has just moved; captures and promotions are not taken
// back. The predecessors carry no en passant square.
int tbUnmoves(const TbPosition& pos, TbPosition* predecessors) {
  const int mover = 1 - pos.sideToMove;
  int n = 0;
  auto consider = [&](int from, int to) {
    TbPosition before = pos;
    relocate(before, to, from);
    before.sideToMove = mover;
    before.epSquare = TbNoSquare;
    if (tbLegal(before)) predecessors[n++] = before;
  };
  for (int i = 0; i < pos.count; ++i) {
    const TbPiece& p = pos.pieces[i];
    if (p.color != mover) continue;
    const int f = fileOf(p.square), r = rankOf(p.square);
    if (p.kind == TbPawn) {
      const int r1 = r - forward(mover);
      if (!onBoard(f, r1) || pos.board[r1 * 8 + f] >= 0) continue;
      // A pawn cannot have come from its own side's back rank.
      if (r1 != lastRank(1 - mover)) consider(r1 * 8 + f, p.square);
      const int r2 = r1 - forward(mover);
      // A double step back needs both squares behind the pawn empty: from e4, e3 was tested above
      // and e2 is tested here.
      if (r2 == homeRank(mover) && pos.board[r2 * 8 + f] < 0) consider(r2 * 8 + f, p.square);
      continue;
    }
    const int(*steps)[2];
    int count;
    bool sliding;
    lines(p.kind, steps, count, sliding);
    for (int d = 0; d < count; ++d) {
      for (int cf = f + steps[d][0], cr = r + steps[d][1]; onBoard(cf, cr);
           cf += steps[d][0], cr += steps[d][1]) {
        // A quiet move starts from an empty square and crosses only empty ones, so the first man
        // met ends the line.
        if (pos.board[cr * 8 + cf] >= 0) break;
        consider(cr * 8 + cf, p.square);
        if (!sliding) break;
      }
    }
  }
  return n;
}

// The square is that of the pawn which made the double step, not the one it passed over. Only a
// neighbouring pawn of the side to move is looked for; whether its capture would be legal is not
// tested.
bool tbEnPassantPossible(const TbPosition& pos, int square) {
  const int f = fileOf(square);
  for (int df : {-1, 1}) {
    // Keeps square + df from wrapping round to the next rank at the a and h files.
    if (f + df < 0 || f + df > 7) continue;
    const int beside = pos.board[square + df];
    if (beside >= 0 && pos.pieces[beside].kind == TbPawn && pos.pieces[beside].color == pos.sideToMove)
      return true;
  }
  return false;
}
