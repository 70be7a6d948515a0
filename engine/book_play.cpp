// Book use in play and learning from results (declared in book.h).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board.h"
#include "book.h"
#include "clock.h"
#include "game_end.h"
#include "game_flags.h"
#include "notation.h"
#include "output.h"
#include "search.h"

namespace {

constexpr int RatingAdvantageOfWhite = 100;  // rating points the first move is worth
constexpr int RatingDiffLimit = 500;
constexpr int RatingDiffDivisor = 5;
constexpr int ResultBonus = 120;
constexpr int ContradictionDivisor = 3;  // a result against the mark teaches a third
constexpr int SmallestDecayingDelta = 3;
constexpr int HorizonDecayOffset = 5;
constexpr int LearnLineBytes = 8192;  // "%d " per stored position on one line

bool leavesOwnKingAttacked(const Position& pos) {
  const int mover = 1 - pos.sideToMove;
  return pos.attackCount[pos.sideToMove][pos.kingSquare[mover]] != 0;
}

}  // namespace

// ---- Book use in play ------------------------------------------------------------

int checkLearnTable(const Position& pos) {
  if (gameFlags.bookMode == BookOff) return 0;
  return lookupLearnTable(pos.sideToMove, pos.hashKey);
}

Move pickBookMove(const Move* moves, const int* weights, int count, int total, int draw) {
  std::int64_t t = std::int64_t{draw} * total / BookDrawRange;
  Move lastPositive = NoMoveMark;
  for (int i = 0; i < count; ++i) {
    if (weights[i] > 0) lastPositive = moves[i];
    t -= weights[i];
    if (t < 0) return moves[i];
  }
  return lastPositive;
}

Move chooseBookMove(const Move* moves, int count, int* weights) {
  int total = 0;
  for (int i = 0; i < count; ++i) {
    changeBoard(mainSearch.position, moves[i]);
    int weight = 0;
    if (!leavesOwnKingAttacked(mainSearch.position))
      weight = checkLearnTable(mainSearch.position) / BookWeightDivisor;
    unchangeBoard(mainSearch.position);
    if (weight != 0) {
      char text[8];
      DBMoveToRawAlgebraicMove(moves[i], text);
      output("Book: %s -> %d\n", text, weight);
    }
    weights[i] = weight;
    total += weight;
  }
  // In analysis a book move would only be returned and asked for again at
  // once, without end; the weights still steer the search as its bias.
  if (total <= BookMinimumTotal || gameFlags.analyzeMode) return NoMoveMark;
  return pickBookMove(moves, weights, count, total, drawRandom());
}

void markStoreTill(int rootScore) {
  if (timeControl.storeTill != 0 || timeBudgetMs == 0) return;
  if (rootScore > StoreTillScore) timeControl.storeTill = gamePly(mainSearch.position);
  else if (rootScore < -StoreTillScore) timeControl.storeTill = -gamePly(mainSearch.position);
}

// ---- Learning ------------------------------------------------------------------

std::optional<int> gameWeightFactor(const char* result, int engineSide, int ratingDiff) {
  const bool engineWhite = engineSide == White;
  int d = ratingDiff + (engineWhite ? RatingAdvantageOfWhite : -RatingAdvantageOfWhite);
  if (d > RatingDiffLimit) d = RatingDiffLimit;
  if (d < -RatingDiffLimit) d = -RatingDiffLimit;
  const int base = -d / RatingDiffDivisor;
  if (std::strcmp(result, "1-0") == 0) return engineWhite ? base + ResultBonus : base - ResultBonus;
  if (std::strcmp(result, "0-1") == 0) return engineWhite ? base - ResultBonus : base + ResultBonus;
  if (std::strcmp(result, "1/2-1/2") == 0) return base;
  return std::nullopt;
}

void learnFromResult(const char* result) {
  if (gameFlags.bookMode != BookLearn) return;
  const auto factor = gameWeightFactor(result, gamePosition.engineSide, timeControl.ratingDiff);
  if (factor) saveLearnTable(*factor);
}

void saveLearnTable(int factor) {
  int& storeTill = timeControl.storeTill;
  // 1. a result against the mark teaches less
  if ((storeTill > 0 && factor < 0) || (storeTill < 0 && factor > 0)) factor /= ContradictionDivisor;
  output("Book: Game weight factor: %d .\n", factor);
  // 3. the horizon: the mark, or the whole game
  if (storeTill < 0) storeTill = -storeTill;
  if (storeTill == 0) storeTill = gamePly(gamePosition);

  // The stored deltas go on the same line as the horizon, printed whole.
  char line[LearnLineBytes];
  int length = std::snprintf(line, sizeof line, "Book: We are storing till move %d. : ", storeTill);
  int delta = factor * storeTill / 100;

  // 6./7. walk back; the game's first position ends the walk
  bool more = gamePosition.ply != 1 && unplayMove(gamePosition) == 0;
  while (more) {
    if (gamePly(gamePosition) <= storeTill) {
      if (gamePosition.sideToMove != gamePosition.engineSide) {
        addToLearnTable(gamePosition.sideToMove, gamePosition.hashKey, delta);
        if (length < LearnLineBytes - 16)
          length += std::snprintf(line + length, sizeof line - length, "%d ", delta);
      }
      if (delta > SmallestDecayingDelta) delta = delta - delta / (storeTill + HorizonDecayOffset) - 1;
      else if (delta < -SmallestDecayingDelta) delta = delta - delta / (storeTill + HorizonDecayOffset) + 1;
    }
    more = gamePosition.ply != 1 && unplayMove(gamePosition) == 0;
  }
  output("%s<done>\n", line);
}
