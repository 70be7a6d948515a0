#include "xboard_output.h"

#include <cstring>

#include "game_flags.h"
#include "output.h"
#include "search_root.h"

namespace {

constexpr int PvPaddedMoves = 9;  // shorter variations are padded to this length
constexpr int PaddingPerMove = 5;

// "  9     34    120   123456 e2e4 e7e5 ": depth, shown score, centiseconds,
// nodes, the variation; the whisper drops the variation's last space.
// Both go only while thinking output is on (post; nopost turns it off).
void printThinkingLine(const ThinkingLine& line) {
  if (!line.summary) {
    if (!gameFlags.postThinking) return;
    const int padding = line.moves < PvPaddedMoves ? PaddingPerMove * (PvPaddedMoves - line.moves) : 0;
    output("%3d  %6d  %5d %8lld %s%*s\n", line.depth, shownScore(line.score), line.centis, line.nodes,
           line.variation, padding, "");
    return;
  }
  const int length = static_cast<int>(std::strlen(line.variation));
  output("\n\ntellics whisper %2d: %.*s\n", line.depth, length > 0 ? length - 1 : 0, line.variation);
}

void printFailHighLine(const FailHighLine& line) {
  if (!gameFlags.postThinking) return;
  // the bound shown as the thinking lines show scores, mates included
  output("%3d  %6d  %5d %8lld %s !!\n", line.depth, shownScore(line.bound), line.centis, line.nodes,
         line.move);
}

void printStatistics(const SearchStatistics& s) {
  output("\nFound move: %s %+d fply: %d  searches: %lld \n", s.move, s.score, s.fullPlies, s.nodes);
  output("EGTB      : TBProbes: %d TBHits: %d \n", s.tbProbes, s.tbHits);
  // %.0f: the unlimited budget of a fixed-depth search does not fit an int.
  output("Time      : Time Alloc: %.0f Clock Ticks Used (in Thousands): %d \n\n\n", s.budgetMs, s.usedMs);
}

void printStatus(const SearchStatus& s) {
  output("stat01: %d %lld %d %d %d\n", s.centis, s.nodes, s.depth, s.movesLeft, s.moveCount);
}

}  // namespace

void installXboardReports() {
  searchReports = {printThinkingLine, printFailHighLine, printStatistics, printStatus};
}
