// The xboard engine's thinking and status lines, read into numbers. The
// moves stay text: they are read against a board by the output handler.
#pragma once

#include <optional>
#include <string>
#include <vector>

// "depth score time nodes move move ...", time in centiseconds.
struct ThinkingLine {
  int depth = 0;
  int score = 0;
  long long timeMs = 0;
  long long nodes = 0;
  std::vector<std::string> moveWords;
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

// The numbers of an info line, without the principal variation:
// "info depth D score cp S time T nodes N nps P".
std::string formatThinkingInfo(const ThinkingLine& thinking, int shownScore);
