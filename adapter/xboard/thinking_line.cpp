/*
 * Turns an engine's already split output words into numbers and those numbers into UCI info text.
 * Both parsers reject a line by its leading words and return nullopt; past that check, number
 * reading is lenient and stops at the first character that is not a digit. Both pass depth through
 * the same normalization and turn centiseconds into milliseconds, so the formatter works in UCI
 * units. Nothing is kept between calls.
 */
#include "xboard/thinking_line.h"

#include <algorithm>
#include <climits>

#include "host/words.h"

namespace {

// Depths above this are in thousandths of a ply.
constexpr long long MaxPlainDepth = 999;
constexpr long long DepthScale = 1000;
constexpr long long MsPerCentisecond = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool beginsWithDigit(const std::string& word) { return !word.empty() && isDigit(word[0]); }

// Reads an optional sign and the digits after it; a word without digits, or an empty one, gives 0.
long long readLong(const std::string& word) {
  long long value = 0;
  size_t i = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
  for (; i < word.size() && isDigit(word[i]); ++i) {
    // Tested before each digit is added, so the result stays below about 10^15 and further digits
    // are dropped.
    if (value > 100'000'000'000'000LL) break;  // nodes * 1000 must stay in range
    value = value * 10 + (word[i] - '0');
  }
  return (!word.empty() && word[0] == '-') ? -value : value;
}

}  // namespace

int normalizeDepth(long long depth) {
  // 999 stays 999, while 12500 becomes 12.
  if (depth > MaxPlainDepth) depth /= DepthScale;
  if (depth > 1'000'000) depth = 1'000'000;
  return static_cast<int>(depth);
}

long long nodesPerSecond(long long nodes, long long timeMs) {
  if (timeMs <= 0) timeMs = 1;
  return nodes * 1000 / timeMs;
}

std::optional<ThinkingLine> parseThinkingLine(const std::vector<std::string>& words) {
  if (words.size() < 4) return std::nullopt;
  const std::string& score = words[1];
  if (!beginsWithDigit(words[0]) || !beginsWithDigit(words[2]) || !beginsWithDigit(words[3]))
    return std::nullopt;
  // Only the score may carry a sign; a signed depth, time or node count rejects the line.
  if (score.empty() || !(isDigit(score[0]) || score[0] == '-' || score[0] == '+')) return std::nullopt;
  ThinkingLine thinking;
  thinking.depth = normalizeDepth(readLong(words[0]));
  // kept off INT_MIN so that a white's-view negation stays in range
  thinking.score = std::max(readDecimal(score), -INT_MAX);
  thinking.timeMs = readLong(words[2]) * MsPerCentisecond;
  thinking.nodes = readLong(words[3]);
  thinking.moveWords.assign(words.begin() + 4, words.end());
  if (!thinking.moveWords.empty()) {
    const std::string& mark = thinking.moveWords.back();
    if (mark == "!!" || mark == "!") thinking.bound = ScoreBound::Lower;
    if (mark == "??" || mark == "?") thinking.bound = ScoreBound::Upper;
    // mark refers to the last element, so the pop must follow both comparisons.
    if (thinking.bound != ScoreBound::Exact) thinking.moveWords.pop_back();
  }
  return thinking;
}

std::optional<StatusLine> parseStatusLine(const std::vector<std::string>& words) {
  if (words.empty() || words[0] != "stat01:") return std::nullopt;
  // Counts words from 1; a missing word reads as empty and so as 0.
  auto word = [&](size_t n) { return n <= words.size() ? words[n - 1] : std::string(); };
  StatusLine status;
  status.timeMs = readLong(word(2)) * MsPerCentisecond;
  status.nodes = readLong(word(3));
  status.depth = normalizeDepth(readLong(word(4)));
  if (words.size() >= 6) {
    status.hasMoveNumber = true;
    // With 20 moves left of 35 this gives 15. Subtracting in long long keeps extreme values from
    // overflowing before the clamp.
    status.moveNumber = static_cast<int>(std::clamp<long long>(
        static_cast<long long>(readDecimal(word(6))) - readDecimal(word(5)), -INT_MAX, INT_MAX));
  }
  status.moveWord = word(7);
  return status;
}

std::string uciScore(int shownScore) {
  // Widened before negating, since -INT_MIN does not fit an int.
  const long long magnitude = shownScore < 0 ? -static_cast<long long>(shownScore) : shownScore;
  long long moves = 0;
  // 100003 gives 3 moves; in the other range 32760 gives (6 + 1) / 2 = 3.
  if (magnitude >= ProtocolMateBase) moves = magnitude - ProtocolMateBase;
  else if (magnitude >= ShownMateLow && magnitude <= ShownMateHigh)
    moves = (ShownMateHigh - magnitude + 1) / 2;
  else return "cp " + std::to_string(shownScore);
  // a mate is at least one move away
  moves = std::max(moves, 1LL);
  return "mate " + std::to_string(shownScore < 0 ? -moves : moves);
}

// The score printed is shownScore; thinking.score is not read here.
std::string formatThinkingInfo(const ThinkingLine& thinking, int shownScore) {
  std::string info = "info depth " + std::to_string(thinking.depth) + " score " + uciScore(shownScore);
  if (thinking.bound == ScoreBound::Lower) info += " lowerbound";
  if (thinking.bound == ScoreBound::Upper) info += " upperbound";
  info += " time " + std::to_string(thinking.timeMs) + " nodes " + std::to_string(thinking.nodes);
  // a rate over no time is no rate
  if (thinking.timeMs > 0) info += " nps " + std::to_string(nodesPerSecond(thinking.nodes, thinking.timeMs));
  return info;
}
