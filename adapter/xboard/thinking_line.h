// The xboard engine's thinking and status lines, read into numbers. The
// moves stay text: they are read against a board by the output handler.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What a thinking line's score is: exact, or the bound of a root move that
// failed high ("!!" or "!" after its move) or low ("??" or "?").
enum class ScoreBound { Exact, Lower, Upper };

// "depth score time nodes move move ...", time in centiseconds.
struct ThinkingLine {
  int depth = 0;
  int score = 0;
  long long timeMs = 0;
  long long nodes = 0;
  ScoreBound bound = ScoreBound::Exact;
  std::vector<std::string> moveWords;  // without the bound mark
};

// "stat01: time nodes depth movesLeft movesTotal [move]".
struct StatusLine {
  long long timeMs = 0;
  long long nodes = 0;
  int depth = 0;
  bool hasMoveNumber = false;
  int moveNumber = 0;  // moves in all minus moves left
  std::string moveWord;
};

std::optional<ThinkingLine> parseThinkingLine(const std::vector<std::string>& words);
std::optional<StatusLine> parseStatusLine(const std::vector<std::string>& words);

// Depth as xboard engines print it: some count in thousandths of a ply.
int normalizeDepth(long long depth);

// Nodes per second with a zero time counted as one millisecond.
long long nodesPerSecond(long long nodes, long long timeMs);

// Mate scores as xboard engines show them: duskwing's 32766 - 2M for mating
// in M moves (and -32766 + 2M for being mated), the protocol's own
// 100000 + M (and -100000 - M).
inline constexpr int ShownMateLow = 32000;
inline constexpr int ShownMateHigh = 32766;
inline constexpr int ProtocolMateBase = 100000;

// The UCI score of a shown score: "cp S" or "mate M" (M < 0: being mated).
std::string uciScore(int shownScore);

// The numbers of an info line, without the principal variation:
// "info depth D score cp S time T nodes N nps P"; a bound follows the
// score, and no nps is given for a time of 0.
std::string formatThinkingInfo(const ThinkingLine& thinking, int shownScore);
