// Pure parts of the go translation: the go words and the level step.
#include <algorithm>
#include <climits>

#include "host/words.h"
#include "uci/go.h"

namespace {

// The deepest search a go mate asks for, in plies.
constexpr int MaxMateDepth = 99;
// Minutes the engine is given when the GUI names no clock.
constexpr int UnlimitedMinutes = 1440;
// The GUI clock and the engine's own may differ this much before the
// control is announced again (time is only added at a control).
constexpr int ClockAgreementMs = 10000;
constexpr int MsPerMinute = 60000;
constexpr int MsPerSecond = 1000;

// GUI values are any int; the level's fields stay within range.
int clampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

bool isGoKeyword(const std::string& word) {
  static const char* const keywords[] = {"searchmoves", "ponder",    "infinite", "wtime",    "btime", "winc",
                                         "binc",        "movestogo", "depth",    "movetime", "nodes", "mate"};
  for (const char* keyword : keywords)
    if (word == keyword) return true;
  return false;
}

}  // namespace

GoRequest parseGoWords(const std::vector<std::string>& words) {
  GoRequest go;
  auto valueAfter = [&](size_t& i) {
    ++i;
    return i < words.size() ? readDecimal(words[i]) : 0;
  };
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "searchmoves") {
      // the moves run up to the next word of the go line
      go.searchMoves = true;
      while (i + 1 < words.size() && !isGoKeyword(words[i + 1])) go.searchMoveWords.push_back(words[++i]);
      continue;
    }
    if (word == "ponder") go.ponder = true;
    else if (word == "infinite") go.infinite = true;
    else if (word == "wtime") go.whiteTimeMs = valueAfter(i);
    else if (word == "btime") go.blackTimeMs = valueAfter(i);
    else if (word == "winc") go.whiteIncrementMs = valueAfter(i);
    else if (word == "binc") go.blackIncrementMs = valueAfter(i);
    else if (word == "movestogo") go.movesToGo = valueAfter(i);
    else if (word == "depth") go.depth = valueAfter(i);
    else if (word == "movetime") go.moveTimeMs = valueAfter(i);
    else if (word == "nodes") go.nodes = valueAfter(i);
    else if (word == "mate") go.mateMoves = valueAfter(i);
  }
  // xboard has no mate search: a search as deep as the mate ends as one would
  if (go.depth == -1 && go.mateMoves >= 1)
    go.depth = static_cast<int>(std::min<long long>(2LL * go.mateMoves - 1, MaxMateDepth));
  return go;
}

LevelDecision decideLevel(const LevelInputs& in) {
  LevelDecision decision;
  // a control replaced by sd or st leaves the engine no time of its own
  const long long r = in.announce ? 0 : in.engineRemainingMs;
  const long long previousIncrementMs = static_cast<long long>(in.lastLevel.incrementSec) * MsPerSecond;

  // 1. the engine's clock agrees with the GUI's
  if (!in.freshGame && !in.announce &&
      r + previousIncrementMs >= static_cast<long long>(in.ownTimeMs) - ClockAgreementMs) {
    decision.skip = true;
    decision.nextLastLevel = in.lastLevel;
    return decision;
  }

  // 2. base time: what the GUI gives beyond what the engine still holds
  LevelCommand level{0, UnlimitedMinutes, 0};
  int seconds = 0;
  if (in.ownTimeMs >= 0) {
    // a negative difference would wrap into thousands of minutes
    long long x = std::max(0LL, in.ownTimeMs - previousIncrementMs - r);
    level.minutes = static_cast<int>((x + MsPerMinute / 2) / MsPerMinute);
    if (level.minutes == 0) seconds = static_cast<int>((x + MsPerSecond / 2) / MsPerSecond);
  }

  // 3. increment, in whole seconds rounded down: a part of a second rounded
  // up would promise the engine time that never comes (0.5 s taken for 1 s
  // lost games on time); what is left out reaches it with the clocks
  if (in.sideIncrementMs >= 1) level.incrementSec = clampToInt(in.sideIncrementMs / MsPerSecond);

  // 4. moves per control
  if (in.movesToGo >= 0)
    level.moves = clampToInt(in.movesToGo + static_cast<long long>(in.guiPlies - in.enginePlies) / 2);
  if (in.levelExtend == LevelStrict && level.moves >= 1) {
    int played = in.guiPlies / 2;
    if (played % level.moves != 0) level.moves = clampToInt(static_cast<long long>(played) + in.movesToGo);
  }

  // 5. announce a changed control
  const bool changed = !(level == in.lastLevel);
  if (changed || in.freshGame || in.announce) {
    if (in.levelExtend == LevelFailsafe && !in.freshGame && changed) {
      decision.restartGame = true;
      decision.nextLastLevel = in.lastLevel;
      return decision;
    }
    decision.command = formatLevel(level, seconds);
  }

  // 6. remember it
  decision.nextLastLevel = {level.moves, std::min(in.lastLevel.minutes, level.minutes), level.incrementSec};
  return decision;
}
