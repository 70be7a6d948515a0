#include "interface.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "book.h"
#include "clock.h"
#include "game_end.h"
#include "game_flags.h"
#include "game_start.h"
#include "gaviota.h"
#include "input_queue.h"
#include "notation.h"
#include "probe.h"
#include "search_root.h"
#include "syzygy.h"
#include "threads.h"
#include "transposition.h"
#include "validate.h"
#include "version.h"

GameFlags gameFlags;

namespace {

constexpr int PollIntervalMs = 10;
constexpr int MaxWords = 7;  // the command word and up to six arguments (setboard's FEN)
constexpr int MillisecondsPerMinute = 60000;
constexpr int MillisecondsPerSecond = 1000;
constexpr int MillisecondsPerCentisecond = 10;
constexpr long long BytesPerMegabyte = 1048576;
constexpr long long MaxRatingDiff = 50000;

// One input line split at white space.
struct CommandLine {
  const char* text;  // the whole line, quoted by the move messages
  char words[MaxWords][InputRingSize];
  const char* arg(int i) const { return words[i]; }
};

void splitLine(const char* text, CommandLine& command) {
  command.text = text;
  const char* p = text;
  for (int w = 0; w < MaxWords; ++w) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f') ++p;
    int n = 0;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != '\v' && *p != '\f' &&
           n < InputRingSize - 1)
      command.words[w][n++] = *p++;
    command.words[w][n] = '\0';
  }
}

// Leading decimal digits with an optional sign; anything else gives 0.
// Values beyond the int range saturate.
int readNumber(const char* word) {
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(word, &end, 10);
  if (end == word) return 0;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// A number of the time commands, read whole: a word with anything but
// its digits (and an optional sign) gives nothing. Values beyond the int
// range saturate.
std::optional<int> wholeNumber(const char* word) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(word, &end, 10);
  if (end == word || *end != '\0' ||
      !(word[0] == '-' || word[0] == '+' || (word[0] >= '0' && word[0] <= '9')))
    return std::nullopt;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int saturatingMs(long long ms) {
  if (ms > INT_MAX) return INT_MAX;
  if (ms < INT_MIN) return INT_MIN;
  return static_cast<int>(ms);
}

// Seconds with an optional decimal fraction ("0.5", "0.05") in
// milliseconds, not below 0; digits past the millisecond are dropped.
// Anything else in the word gives nothing.
std::optional<int> secondsAsMs(const char* word) {
  const char* p = word;
  if (*p == '+') ++p;
  bool digits = false;
  long long seconds = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    digits = true;
    if (seconds <= INT_MAX) seconds = seconds * 10 + (*p - '0');
  }
  long long fraction = 0;
  if (*p == '.') {
    for (int scale = MillisecondsPerSecond / 10; *++p >= '0' && *p <= '9'; scale /= 10) {
      digits = true;
      fraction += (*p - '0') * scale;
    }
  }
  if (!digits || *p != '\0') return std::nullopt;
  return saturatingMs(seconds * MillisecondsPerSecond + fraction);
}

// The level base: whole minutes, or minutes:seconds, not below 0.
std::optional<int> baseAsMs(const char* word) {
  std::string minutes = word, seconds = "0";
  if (const char* colon = std::strchr(word, ':')) {
    minutes.assign(word, colon);
    seconds = colon + 1;
  }
  const std::optional<int> m = wholeNumber(minutes.c_str()), sec = wholeNumber(seconds.c_str());
  if (!m || !sec || *m < 0 || *sec < 0) return std::nullopt;
  return saturatingMs(static_cast<long long>(*m) * MillisecondsPerMinute +
                      static_cast<long long>(*sec) * MillisecondsPerSecond);
}

// A time command with a value it cannot take changes nothing.
void badValue(const CommandLine& c) { output("Error (bad value): %s\n", c.text); }

// "time" is the engine's clock and "otim" the opponent's, whatever colour
// the engine plays when they arrive: a GUI sends them before the "go" that
// may change the engine's side, so the clocks change sides with it.
void setEngineSide(int side) {
  if (side != gamePosition.engineSide) std::swap(timeControl.clockMs[0], timeControl.clockMs[1]);
  gamePosition.engineSide = side;
}

// Set-up chooses the engine's side itself.
void keepClocksWithTheEngine(int sideBefore) {
  int side = gamePosition.engineSide;
  gamePosition.engineSide = sideBefore;
  setEngineSide(side);
}

void followSideInAnalysis() {
  if (gameFlags.analyzeMode) setEngineSide(gamePosition.sideToMove);
}

// `cores` and `memory` given during a search, run when it is over.
constexpr long long NotDeferred = -1;
struct DeferredSettings {
  long long cores = NotDeferred;
  long long megabytes = NotDeferred;
};
DeferredSettings deferred;

// The search they wait for ends by itself, except an analysis: that one
// starts again at once with the new setting.
void waitForTheSearch() {
  if (gameFlags.analyzeMode) stopThought();
}

// The table of `hash` and `memory`; the 16 MB default when the size cannot be had.
void makeTableOfMegabytes(long long megabytes) {
  // No helper may use a table that is being released.
  stopHelperThreads();
  long long bytes = megabytes > 0 ? megabytes * BytesPerMegabyte : 0;
  // The refusal is the one line said: the default table comes quietly.
  if (makeTranspositionTable(static_cast<std::uint64_t>(bytes)) != 0)
    makeTranspositionTable(DefaultHashBytes, true);
}

void useSearchThreads(int count) {
  int got = setSearchThreadCount(count);
  if (got < count) output("Not enough memory for %d search threads: using %d\n", count, got);
}

// The table takes the megabytes as hash does; the Gaviota cache its share beside it.
void useMemory(long long megabytes) {
  makeTableOfMegabytes(megabytes);
  setGaviotaMemory(megabytes);
}

// ---- Commands -------------------------------------------------------------

void ignoreCommand(const CommandLine&) {}

// A command of the protocol that the engine did not ask for (no feature
// announces it) or does not support. Interfaces take this answer as "not
// supported"; a reply as an illegal move would be read as a claim against
// the opponent's last move.
void unknownCommand(const CommandLine& c) { output("Error (unknown command): %s\n", c.text); }

void variantCommand(const CommandLine& c) {
  if (std::strcmp(c.arg(1), "normal") != 0) unknownCommand(c);
}

// The end of new and setboard, once gamePosition holds the new game: the
// helpers stop first, so that nothing of the old game reaches the cleared
// table and no helper reads a record that is being reset.
void startGame(int sideBefore) {
  stopThought();
  stopHelperThreads();
  keepClocksWithTheEngine(sideBefore);
  resetGameRecords();
  zapHashValues();
  gameFlags.gameInProgress = 1;
}

void setBoardCommand(const CommandLine& c) {
  // Set up on a scratch record first: a refused placement leaves the game as it was.
  static Position candidate;
  copy(candidate, gamePosition);
  if (!editBoard(candidate, c.arg(1), c.arg(2), c.arg(3), c.arg(4), c.arg(5), c.arg(6)) ||
      isInCheck(candidate, 1 - candidate.sideToMove)) {
    output("tellusererror Illegal position\n");
    return;
  }
  int sideBefore = gamePosition.engineSide;
  copy(gamePosition, candidate);
  startGame(sideBefore);
  followSideInAnalysis();
}

void protoverCommand(const CommandLine&) {
  output("feature setboard=1\n");
  output("feature analyze=1\n");
  output("feature ping=1\n");
  output("feature ics=1\n");
  output("feature variants=\"normal\"\n");
  output("feature myname=\"%s %s\"\n", EngineName, VersionTag);
  output("feature egt=\"gaviota,syzygy\"\n");
  output("feature smp=1 memory=1\n");
  output("feature done=1\n");
}

void icsCommand(const CommandLine& c) {
  if (c.arg(1)[0] != '-') gameFlags.icsMode = 1;
}

// Every command before it has run: the answer goes at once, one for each
// ping, 0 included.
void pingCommand(const CommandLine& c) { output("pong %d\n", readNumber(c.arg(1))); }

void postCommand(const CommandLine&) { gameFlags.postThinking = 1; }
void nopostCommand(const CommandLine&) { gameFlags.postThinking = 0; }

void bookCommand(const CommandLine&) {
  gameFlags.bookMode = BookOn;
  if (!readLearnTableFromDisk()) {
    gameFlags.bookMode = BookOff;
    return;
  }
  output("Book is on (But no learning takes place).\n");
}

void learnCommand(const CommandLine&) {
  gameFlags.bookMode = BookLearn;
  if (!readLearnTableFromDisk()) {
    gameFlags.bookMode = BookOff;
    return;
  }
  output("Learning is on.\n");
}

void tbpathCommand(const CommandLine& c) {
  // No helper may probe tables that are being replaced; a running search
  // goes on with the main thread alone, as after hash.
  stopHelperThreads();
  InitialiseTB(c.arg(1));
}

// The text after the first `skip` words of a line, without surrounding
// white space: a directory name may hold spaces.
std::string textAfterWords(const char* text, int skip) {
  auto isSpace = [](char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
  };
  const char* p = text;
  for (int w = 0; w < skip; ++w) {
    while (*p != '\0' && isSpace(*p)) ++p;
    while (*p != '\0' && !isSpace(*p)) ++p;
  }
  while (*p != '\0' && isSpace(*p)) ++p;
  std::string rest = p;
  while (!rest.empty() && isSpace(rest.back())) rest.pop_back();
  return rest;
}

void egtpathCommand(const CommandLine& c) {
  const bool gaviota = std::strcmp(c.arg(1), "gaviota") == 0;
  if (!gaviota && std::strcmp(c.arg(1), "syzygy") != 0) {
    output("Error (only gaviota and syzygy tables are supported): %s\n", textAfterWords(c.text, 0).c_str());
    return;
  }
  // No helper may probe tables that are being replaced; a running search
  // goes on with the main thread alone, as after hash.
  stopHelperThreads();
  const std::string paths = textAfterWords(c.text, 2);
  if (gaviota) setGaviotaPath(paths.c_str());
  else setSyzygyPath(paths.c_str());
}

void analyzeCommand(const CommandLine&) {
  gameFlags.analyzeMode = 1;
  gameFlags.forceMode = 0;
  setEngineSide(gamePosition.sideToMove);
  setLastMoveNow();
  // A ponder would go on without printing the analysis, and a search
  // for the engine's move is no longer wanted.
  stopThought();
}

void hardCommand(const CommandLine&) { gameFlags.ponderOn = 1; }
// Pondering off: a ponder under way ends too (its table entries stay), so
// that the engine is idle until its next move is asked for.
void easyCommand(const CommandLine&) {
  gameFlags.ponderOn = 0;
  if (searchInProgress && gamePosition.sideToMove != gamePosition.engineSide && !gameFlags.analyzeMode)
    stopThought();
}

void resultCommand(const CommandLine& c) {
  learnFromResult(c.arg(1));
  stopThought();
  gameFlags.gameInProgress = 0;
  if (gameFlags.icsMode) {
    output("tellics gameend1\n");
    output("tellics gameend2\n");
    output("tellics gameend3\n");
    output("tellics gameend4\n");
  }
}

void newCommand(const CommandLine&) {
  if (gameFlags.icsMode && !gameFlags.analyzeMode)
    output("tellicsnoalias kibitz Hello from %s %s\n", EngineName, VersionTag);
  int sideBefore = gamePosition.engineSide;
  resetBoard(gamePosition);
  startGame(sideBefore);
  gameFlags.forceMode = 0;
  followSideInAnalysis();
}

void moveNowCommand(const CommandLine&) { stopThought(); }
void statusCommand(const CommandLine&) { printSearchUpdate(); }

void resignCommand(const CommandLine&) {
  reportResult(gamePosition.engineSide == White ? BlackResigns : WhiteResigns);
  // The game is over: a ponder (no time budget) would otherwise go on for hours.
  stopThought();
  gameFlags.gameInProgress = 0;
}

// At once, also during a search, which goes on with the main thread alone.
void hashCommand(const CommandLine& c) { makeTableOfMegabytes(readNumber(c.arg(1))); }

// The number of search threads, from the next search on.
void coresCommand(const CommandLine& c) {
  int count = readNumber(c.arg(1));
  if (count < 1) {
    output("Error (cores must be 1 or more): %s\n", c.text);
    return;
  }
  const int limit = searchThreadLimit();
  if (count > limit) {
    output("cores %d: the engine may run on %d hardware threads, using %d\n", count, limit, limit);
    count = limit;
  }
  if (searchInProgress) {
    deferred.cores = count;
    waitForTheSearch();
    return;
  }
  useSearchThreads(count);
}

// The transposition table as `hash` makes it, from the next search on.
void memoryCommand(const CommandLine& c) {
  const long long megabytes = readNumber(c.arg(1));
  if (searchInProgress) {
    deferred.megabytes = megabytes;
    waitForTheSearch();
    return;
  }
  useMemory(megabytes);
}

void ratingCommand(const CommandLine& c) {
  long long difference = static_cast<long long>(readNumber(c.arg(1))) - readNumber(c.arg(2));
  // Draws score ratingDiff / 5: keep that far from the mate scores.
  if (difference > MaxRatingDiff) difference = MaxRatingDiff;
  if (difference < -MaxRatingDiff) difference = -MaxRatingDiff;
  timeControl.ratingDiff = static_cast<int>(difference);
}

// st 0 sets no time per move: the engine then plays on the clocks it is
// given (a tournament manager sends st 0 for a fraction of a second per
// move, with time and otim before every move).
void stCommand(const CommandLine& c) {
  const std::optional<int> ms = secondsAsMs(c.arg(1));
  if (!ms) return badValue(c);
  setLevel(*ms, 0, 0, 0, 0);
}

void sdCommand(const CommandLine& c) {
  const std::optional<int> depth = wholeNumber(c.arg(1));
  if (!depth || *depth < 1) return badValue(c);
  setLevel(0, *depth, 0, 0, 0);
}

void levelCommand(const CommandLine& c) {
  const std::optional<int> moves = wholeNumber(c.arg(1));
  const std::optional<int> baseMs = baseAsMs(c.arg(2));
  const std::optional<int> incrementMs = secondsAsMs(c.arg(3));
  // A control needs time: a base, an increment or both.
  if (!moves || *moves < 0 || !baseMs || !incrementMs || (*baseMs == 0 && *incrementMs == 0))
    return badValue(c);
  setLevel(0, 0, *moves, *incrementMs, *baseMs);
}

// The clocks in centiseconds; a clock below zero is no clock.
std::optional<int> clockAsMs(const char* word) {
  const std::optional<int> centis = wholeNumber(word);
  if (!centis || *centis < 0) return std::nullopt;
  return saturatingMs(static_cast<long long>(*centis) * MillisecondsPerCentisecond);
}

void timeCommand(const CommandLine& c) {
  const std::optional<int> ms = clockAsMs(c.arg(1));
  if (!ms) return badValue(c);
  setTime(gamePosition.engineSide, *ms);
}

void otimCommand(const CommandLine& c) {
  const std::optional<int> ms = clockAsMs(c.arg(1));
  if (!ms) return badValue(c);
  setTime(1 - gamePosition.engineSide, *ms);
}

void whiteCommand(const CommandLine&) {
  if (gamePosition.sideToMove == Black) setColorOnMove(gamePosition, White);
  setEngineSide(Black);
}

void blackCommand(const CommandLine&) {
  if (gamePosition.sideToMove == White) setColorOnMove(gamePosition, Black);
  setEngineSide(White);
}

void goCommand(const CommandLine&) {
  if (!gameFlags.gameInProgress) return;
  const bool ownSearchRuns =
      !gameFlags.forceMode && !gameFlags.analyzeMode && gamePosition.engineSide == gamePosition.sideToMove;
  // A ponder or an analysis runs without a time budget: it would never
  // end to let the engine play. Its own search, already under way, goes
  // on, on the clock it started with.
  if (gameFlags.analyzeMode || gamePosition.engineSide != gamePosition.sideToMove) stopThought();
  setEngineSide(gamePosition.sideToMove);
  gameFlags.forceMode = 0;
  gameFlags.analyzeMode = 0;
  if (!ownSearchRuns) setLastMoveNow();
}

void leaveAnalysis() {
  gameFlags.analyzeMode = 0;
  gameFlags.forceMode = 1;
  stopThought();
}

// exit only leaves analyze mode. One that comes just after an analysis
// ended (the GUI's race) must not end the engine in the middle of its game.
void exitCommand(const CommandLine&) {
  if (gameFlags.analyzeMode) leaveAnalysis();
}

void quitCommand(const CommandLine&) {
  // Only a running analysis is left instead of quitting: once the game is
  // over nothing is analysed, and a quit that did not end the engine would
  // leave the GUI waiting for it.
  if (gameFlags.analyzeMode && gameFlags.gameInProgress) leaveAnalysis();
  else quitEngine();
}

// Takes back `count` moves; each failure is reported.
void takeBack(int count) {
  bool tookBack = false;
  for (int i = 0; i < count; ++i) {
    if (unplayMove(gamePosition) != 0) output("Cannot undo move\n");
    else tookBack = true;
  }
  if (!tookBack) return;
  stopThought();
  followSideInAnalysis();
}

void undoCommand(const CommandLine&) { takeBack(1); }
void removeCommand(const CommandLine&) { takeBack(2); }

void forceCommand(const CommandLine&) {
  gameFlags.forceMode = 1;
  gameFlags.analyzeMode = 0;
  // Playing neither side, the engine has nothing left to think about.
  stopThought();
}

void moveCommand(const CommandLine& c) {
  // A word that is no move in any notation is no claim against the last
  // move either.
  if (!hasMoveShape(c.arg(0))) {
    output("Error (unknown command): %s\n", c.arg(0));
    return;
  }
  if (!gameFlags.gameInProgress) {
    output("Illegal move: %s. No game in progress.\n", c.text);
    return;
  }
  Move move = algebraicMoveToDBMove(gamePosition, c.arg(0));
  if (!recordHasRoom(gamePosition) || !isLegal(gamePosition, move)) {
    output("Illegal move: %s\n", c.text);
    return;
  }
  if (gamePosition.sideToMove == gamePosition.engineSide && !gameFlags.forceMode && !gameFlags.analyzeMode)
    output("Illegal Move. It is not your turn.\n");
  changeBoard(gamePosition, move);
  reCalcDevelop(gamePosition);
  checkForMate(gamePosition);
  setLastMoveNow();
  advanceTtAge(gamePosition);
  stopThought();
  followSideInAnalysis();
}

struct CommandEntry {
  const char* word;
  void (*run)(const CommandLine&);
};

// Tested in this order; `result` matches as a prefix.
const CommandEntry commandTable[] = {
    {"beep", ignoreCommand},
    {"random", ignoreCommand},
    {"draw", ignoreCommand},
    {"name", ignoreCommand},
    {"set", ignoreCommand},
    {"iset", ignoreCommand},
    {"post", postCommand},
    {"nopost", nopostCommand},
    {"xboard", ignoreCommand},
    {"accepted", ignoreCommand},
    {"rejected", ignoreCommand},
    {"computer", ignoreCommand},
    {"hint", ignoreCommand},  // no hint to give: the protocol's answer is silence
    {"setboard", setBoardCommand},
    {"protover", protoverCommand},
    {"ics", icsCommand},
    {"ping", pingCommand},
    {"book", bookCommand},
    {"learn", learnCommand},
    {"tbpath", tbpathCommand},
    {"egtpath", egtpathCommand},
    {"analyze", analyzeCommand},
    {"hard", hardCommand},
    {"easy", easyCommand},
    {"result", resultCommand},
    {"new", newCommand},
    {"reset", newCommand},
    {"?", moveNowCommand},
    {".", statusCommand},
    {"resign", resignCommand},
    {"hash", hashCommand},
    {"cores", coresCommand},
    {"memory", memoryCommand},
    {"rating", ratingCommand},
    {"st", stCommand},
    {"sd", sdCommand},
    {"level", levelCommand},
    {"time", timeCommand},
    {"otim", otimCommand},
    {"white", whiteCommand},
    {"black", blackCommand},
    {"go", goCommand},
    {"quit", quitCommand},
    {"exit", exitCommand},
    {"undo", undoCommand},
    {"remove", removeCommand},
    {"force", forceCommand},
    {"variant", variantCommand},
    // sent by interfaces only to engines that announce them, or that some
    // interfaces send anyway
    {"option", unknownCommand},
    {"nps", unknownCommand},
    {"bk", unknownCommand},
    {"pause", unknownCommand},
    {"resume", unknownCommand},
    {"playother", unknownCommand},
    {"lift", unknownCommand},
    {"put", unknownCommand},
    {"hover", unknownCommand},
    {"highlight", unknownCommand},
    {"include", unknownCommand},
    {"exclude", unknownCommand},
    {"setscore", unknownCommand},
};

bool matches(const CommandEntry& entry, const char* word) {
  if (entry.run == resultCommand) return std::strncmp(word, entry.word, std::strlen(entry.word)) == 0;
  return std::strcmp(word, entry.word) == 0;
}

}  // namespace

void sleep(int) { awaitInputLine(inputQueue, PollIntervalMs); }

namespace {
long long linesRun = 0;
}  // namespace

long long inputLinesRun() { return linesRun; }

int checkInput() {
  if (!inputStarted()) InitInput();
  // Read before draining: every line stored before the end was seen is run first.
  bool inputEnded = inputQueue.endOfInput.load();
  int executed = 0;
  char line[InputRingSize];
  while (takeInputLine(inputQueue, line)) {
    parseOption(line);
    ++linesRun;
    executed = 1;
  }
  // Nobody can talk to the engine any more: end as on quit.
  if (inputEnded) quitEngine();
  return executed;
}

void parseOption(const char* line) {
  static CommandLine command;  // 3 KB: kept off the search's stack
  splitLine(line, command);
  if (command.words[0][0] == '\0') return;
  for (const CommandEntry& entry : commandTable) {
    if (matches(entry, command.words[0])) {
      entry.run(command);
      return;
    }
  }
  moveCommand(command);
}

void runDeferredCommands() {
  const DeferredSettings now = std::exchange(deferred, DeferredSettings{});
  if (now.cores != NotDeferred) useSearchThreads(static_cast<int>(now.cores));
  if (now.megabytes != NotDeferred) useMemory(now.megabytes);
}

void quitEngine() {
  // The helpers must be gone before the program's records are.
  stopHelperThreads();
  if (gameFlags.bookMode == BookLearn) saveLearnTableToDisk();
  ShutdownInput();
  std::fflush(stdout);
  std::exit(0);
}
