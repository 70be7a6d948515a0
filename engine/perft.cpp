#include "perft.h"

#include <algorithm>
#include <vector>

#include "aimoves.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "moves.h"
#include "notation.h"
#include "validate.h"
#include "verify.h"

std::uint64_t perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  Move list[MoveListCapacity];
  const int count = moves(pos, list);
  if (depth == 1) return static_cast<std::uint64_t>(count);
  std::uint64_t nodes = 0;
  for (int i = 0; i < count; ++i) {
    changeBoard(pos, list[i]);
    nodes += perft(pos, depth - 1);
    unchangeBoard(pos);
  }
  return nodes;
}

namespace {

class VerifiedWalk {
 public:
  VerifiedWalk(Position& pos, int depth) : pos_(pos), snapshots_(static_cast<std::size_t>(std::max(depth, 0))) {}

  std::uint64_t run(int depth, std::string& failure) {
    if (std::string problem = checkPlacement(pos_); !problem.empty()) {
      failure = "at the root: " + problem;
      return 0;
    }
    if (std::string problem = checkPstScore(pos_); !problem.empty()) {
      failure = "at the root: " + problem;
      return 0;
    }
    const std::uint64_t nodes = walk(depth, true);
    failure = failure_;
    return nodes;
  }

 private:
  std::uint64_t walk(int depth, bool pstComparable) {
    if (depth <= 0) return 1;
    Move generated[MoveListCapacity];
    const int captures = captureMoves(pos_, generated);
    const int total = captures + aiMoves(pos_, generated + captures);
    Move legal[MoveListCapacity];
    const int legalCount = moves(pos_, legal);

    const Color mover = pos_.sideToMove;
    const bool inCheck = isInCheck(pos_, mover);
    std::vector<Move> legalFound;
    std::uint64_t nodes = 0;
    PositionSnapshot& before = snapshots_[static_cast<std::size_t>(depth - 1)];
    for (int i = 0; i < total && failure_.empty(); ++i) {
      const Move m = generated[i];
      const bool quiet = i >= captures;
      if (quiet == (pos_.board[moveTo(m)] != NoPiece || movePromotion(m) != NoPiece ||
                    (movePieceType(m) == Pawn && moveTo(m) == pos_.epSquare))) {
        fail(m, quiet ? "aiMoves produced a capture or promotion" : "captureMoves produced a quiet move");
        break;
      }
      const bool castling = movePieceType(m) == King && (moveTo(m) == moveFrom(m) + 16 || moveTo(m) + 16 == moveFrom(m));
      if (inCheck && castling) continue;
      takeSnapshot(pos_, before);
      const bool comparePst = pstComparable && keepsPstPhase(pos_, m);
      changeBoard(pos_, m);
      path_.push_back(m);
      if (std::string problem = checkAfterMake(before, pos_, m, comparePst); !problem.empty()) {
        fail(problem);
        path_.pop_back();
        unchangeBoard(pos_);
        break;
      }
      if (!isInCheck(pos_, mover) && moveTo(m) != before.kingSquare[1 - mover]) {
        legalFound.push_back(m);
        nodes += walk(depth - 1, comparePst);
      }
      path_.pop_back();
      unchangeBoard(pos_);
      if (std::string problem = checkAfterUnmake(before, pos_); !problem.empty()) fail(m, "after unmake: " + problem);
    }
    if (!failure_.empty()) return nodes;
    checkNullMove(before);
    if (!failure_.empty()) return nodes;

    std::vector<Move> fromMoves(legal, legal + legalCount);
    if (!sameSet(legalFound, fromMoves)) {
      fail("moves() differs from the legal generated moves");
      return nodes;
    }
    if (inCheck) checkEvasions(legalFound);
    else checkMateTries(generated + captures, total - captures);
    return nodes;
  }

  void checkNullMove(PositionSnapshot& before) {
    takeSnapshot(pos_, before);
    makeNullMove(pos_);
    if (std::string problem = checkAfterNullMove(before, pos_); !problem.empty()) fail(NullMove, problem);
    unmakeNullMove(pos_);
    if (std::string problem = checkAfterUnmake(before, pos_); !problem.empty()) fail(NullMove, "after unmake: " + problem);
  }

  // The legal evasions from the two evasion generators are all the legal moves.
  void checkEvasions(const std::vector<Move>& legalMoves) {
    Move evasions[MoveListCapacity];
    int count = checkEvasionCaptures(pos_, evasions);
    count += checkEvasionOthers(pos_, evasions + count);
    std::vector<Move> legalEvasions;
    const Color mover = pos_.sideToMove;
    for (int i = 0; i < count; ++i) {
      changeBoard(pos_, evasions[i]);
      if (!isInCheck(pos_, mover)) legalEvasions.push_back(evasions[i]);
      unchangeBoard(pos_);
    }
    if (!sameSet(legalEvasions, legalMoves)) fail("the evasion generators miss or add legal moves");
  }

  // Every safe check is a quiet move that attacks the enemy king.
  void checkMateTries(const Move* quiets, int quietCount) {
    Move tries[MoveListCapacity];
    const int count = mateTries(pos_, tries);
    const Color enemy = 1 - pos_.sideToMove;
    for (int i = 0; i < count; ++i) {
      if (std::find(quiets, quiets + quietCount, tries[i]) == quiets + quietCount) {
        fail(tries[i], "mateTries produced a move aiMoves does not");
        return;
      }
      changeBoard(pos_, tries[i]);
      const bool checks = isInCheck(pos_, enemy);
      unchangeBoard(pos_);
      if (!checks) {
        fail(tries[i], "mateTries produced a move that does not check");
        return;
      }
    }
  }

  static bool sameSet(std::vector<Move> a, std::vector<Move> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
  }

  void fail(Move m, const std::string& problem) {
    path_.push_back(m);
    fail(problem);
    path_.pop_back();
  }

  void fail(const std::string& problem) {
    if (!failure_.empty()) return;
    std::string path;
    for (Move m : path_) {
      char text[8];
      DBMoveToRawAlgebraicMove(m, text);
      path += path.empty() ? "" : " ";
      path += text;
    }
    failure_ = problem + " (path: " + (path.empty() ? "root" : path) + ")";
  }

  Position& pos_;
  std::vector<PositionSnapshot> snapshots_;
  std::vector<Move> path_;
  std::string failure_;
};

}  // namespace

std::uint64_t perftVerified(Position& pos, int depth, std::string& failure) {
  failure.clear();
  VerifiedWalk walk(pos, depth);
  return walk.run(depth, failure);
}
