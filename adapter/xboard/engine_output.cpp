// The engine reader thread's line handler. The engine's position is always
// rebuilt from the engine's game record, so a move is read exactly as the
// engine played it; the GUI's position (for moves the adapter chooses
// itself) comes from the GUI's last position command.
#include "xboard/engine_output.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "board/engine_controls.h"
#include "board/move_generator.h"
#include "board/position_transfer.h"
#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/log_file.h"
#include "host/send.h"
#include "host/text_helpers.h"
#include "host/words.h"
#include "xboard/engine_ping.h"
#include "xboard/features.h"
#include "xboard/thinking_line.h"

namespace {

std::atomic<int> relayedUntilPing{0};

// The move the adapter names when the GUI's position has none: the UCI null
// move, as any real move would be illegal there.
const char* const NoLegalMoveText = "0000";

bool readMove(const BoardModel& board, const std::string& text, BoardMove& move) {
  move = board.parseMove(text);
  return move.status == MoveValid && !move.isEmpty();
}

// Whether a remembered move is still legal on the board.
bool isLegalOn(const BoardModel& board, const BoardMove& move) {
  if (move.isEmpty()) return false;
  BoardMove found;
  return readMove(board, formatCoord(move), found) && found.sameMove(move);
}

void endSearchByResult(const std::string& line) {
  statusPollMode = 0;
  stopWatchdog = 0;
  searchState = SearchIdle;
  sendToGui("info string " + line);
}

// The engine ends its game: the GUI still gets an answer to a pending go,
// but never a second bestmove for one already answered.
void finishEngineGame(const std::string& result) {
  sendToEngine("result " + result);
  clearEngineMoveRecords();
  engineGameOver = true;
  if (!bestmoveSent) emitBestMove();
}

void handleMove(const std::vector<std::string>& words) {
  engineClock.stop();
  statusPollMode = 0;
  BoardModel board;
  buildEnginePosition(board);
  BoardMove move;
  bool answered = bestmoveSent;
  if (words.size() < 2 || !readMove(board, words[1], move)) {
    logLine("illegal move", TagFromEngine);
  } else {
    appendEngineMove(move);
    std::string reply = "bestmove " + formatCoord(move);
    BoardMove played = move;
    board.playIfLegal(played);
    // A move that leaves the opponent no legal move ends the engine's game
    // before its result line comes: a GUI that goes straight on to analyse
    // must get a fresh engine game, as an engine takes no undo and no
    // analysis in a game it has ended.
    if (!hasLegalMove(board)) engineGameOver = true;
    BoardMove ponder;
    if (move.sameMove(pvFirstMove) && isLegalOn(board, pvSecondMove)) {
      reply += " ponder " + formatCoord(pvSecondMove);
      ponder = pvSecondMove;
    }
    pvFirstMove = BoardMove();
    pvSecondMove = BoardMove();
    // a move made for another position (a stray move while the GUI ponders,
    // say) is no answer: the go stays open for the GUI's stop
    BoardModel guiBoard;
    buildGuiPosition(guiBoard);
    if (!answered && isLegalOn(guiBoard, move)) {
      sendToGui(reply);
      // none given leaves none: an older ponder move must not match a later hint
      ponderMoveSent = ponder;
      answered = true;
    }
  }
  hintMove = BoardMove();
  hintMatchesPonder = false;
  searchState = SearchIdle;
  bestmoveSent = answered;
  // after a stop only a move the GUI got ends the wait for one
  if (answered) stopWatchdog = 0;
}

void handleHint(const std::vector<std::string>& words) {
  BoardModel board;
  buildEnginePosition(board);
  if (words.size() < 2 || !readMove(board, words[1], hintMove)) hintMove = BoardMove();
  hintMatchesPonder = !hintMove.isEmpty() && hintMove.sameMove(ponderMoveSent);
}

// The GUI's depth limit is reached: have the engine move now.
void applyDepthLimit(int depth) {
  if (lastDepthSent > 0 && searchState == SearchOwnMove && depth > lastDepthSent) sendToEngine("?");
}

// The same for its node limit, once.
void applyNodeLimit(long long nodes) {
  const int limit = goNodeLimit;
  if (limit >= 0 && searchState == SearchOwnMove && nodes >= limit && goNodeLimit.exchange(-1) == limit)
    sendToEngine("?");
}

void handleStatusLine(const StatusLine& status) {
  std::string info = "info time " + std::to_string(status.timeMs) + " nodes " + std::to_string(status.nodes);
  if (status.timeMs > 0) info += " nps " + std::to_string(nodesPerSecond(status.nodes, status.timeMs));
  info += " depth " + std::to_string(status.depth);
  if (status.hasMoveNumber) info += " currmovenumber " + std::to_string(status.moveNumber);
  if (searchState == SearchOwnMove || searchState == SearchAnalysing) {
    BoardModel board;
    buildEnginePosition(board);
    BoardMove move;
    if (!status.moveWord.empty() && readMove(board, status.moveWord, move))
      info += " currmove " + formatCoord(move);
  }
  applyDepthLimit(status.depth);
  applyNodeLimit(status.nodes);
  sendToGui(info);
}

int shownScore(int score, const BoardModel& enginePosition) {
  if (!adapterConfig.WhiteScore) return score;
  const bool blackToMove = enginePosition.sideToMove == 1;
  if (searchState == SearchOwnMove || searchState == SearchAnalysing) return blackToMove ? -score : score;
  // thinking on the opponent's time: the hint move, when known, is on the board first
  const bool negate = hintMove.isEmpty() ? blackToMove : !blackToMove;
  return negate ? -score : score;
}

std::string principalVariation(const ThinkingLine& thinking, BoardModel& board) {
  const int state = searchState;
  const bool ownSearch = state == SearchOwnMove || state == SearchAnalysing;
  std::string pv;
  auto append = [&pv](const BoardMove& move) { pv += (pv.empty() ? " pv " : " ") + formatCoord(move); };

  // Once the hint is on the board the line is the engine's answer to it, so
  // nothing of it is the opponent's move to be left out.
  bool hintPlayed = false;
  if (state == SearchByItself && !hintMove.isEmpty()) {
    BoardMove hint = hintMove;
    hintPlayed = isLegalOn(board, hint) && board.playIfLegal(hint);
    if (hintPlayed && adapterConfig.AddHintMove) append(hintMove);
  }
  // the line's first and second moves, whatever words (move numbers of a
  // SAN line, say) stand before and between them
  int movesPlayed = 0;
  for (size_t i = 0; i < thinking.moveWords.size(); ++i) {
    BoardMove move;
    if (!readMove(board, thinking.moveWords[i], move)) continue;
    BoardMove played = move;
    if (!board.playIfLegal(played)) continue;
    if (state != SearchByItself) {
      // the ponder move answers this line's first move, never an older line's
      if (movesPlayed == 0) {
        pvFirstMove = move;
        pvSecondMove = BoardMove();
      }
      if (movesPlayed == 1) pvSecondMove = move;
    }
    ++movesPlayed;
    if (ownSearch || adapterConfig.AddHintMove || hintPlayed || i != 0) append(move);
  }
  return pv;
}

void handleThinkingLine(const ThinkingLine& thinking) {
  if (searchState == SearchIdle) searchState = SearchByItself;
  applyDepthLimit(thinking.depth);
  applyNodeLimit(thinking.nodes);
  BoardModel board;
  buildEnginePosition(board);
  std::string info = formatThinkingInfo(thinking, shownScore(thinking.score, board));
  const int state = searchState;
  if (state == SearchOwnMove || state == SearchAnalysing || hintMatchesPonder)
    info += principalVariation(thinking, board);
  sendToGui(info);
  if (statusPollMode == 1) statusPollMode = 2;
}

bool beginsWithDigitOrDot(const std::string& line) {
  return !line.empty() && ((line[0] >= '0' && line[0] <= '9') || line[0] == '.');
}

}  // namespace

void handleEngineLine(const std::string& rawLine) {
  std::string line = trimText(rawLine);
  if (line.empty()) return;
  logLine(line, TagFromEngine);
  std::lock_guard<std::recursive_mutex> guard(translationLock());

  std::vector<std::string> words = splitWords(line);
  // 1. old move form "12. ... e7e5"
  if (words.size() >= 3 && words[1] == "..." && beginsWithDigitOrDot(line)) {
    line = "move " + words[2];
    words = splitWords(line);
  }
  const std::string& first = words[0];
  if (first == "move") return handleMove(words);
  if (first == "Hint:") return handleHint(words);
  const bool result = line == "resign" || first == "1-0" || first == "0-1" || first == "1/2-1/2";
  if (result && searchState == SearchAnalysing) {
    // an analysing engine plays no game: this is a late line of the game
    // before, and must neither end the analysis nor answer its go
    sendToGui("info string " + line);
    return;
  }
  if (line == "resign") {
    endSearchByResult(line);
    return finishEngineGame(guiSideToMove() == 0 ? "0-1" : "1-0");
  }
  if (first == "1-0" || first == "0-1") {
    endSearchByResult(line);
    return finishEngineGame(first);
  }
  if (first == "1/2-1/2") {
    // the engine takes no more moves in this game: a go that goes on with
    // it is answered by the adapter rather than left waiting
    endSearchByResult(line);
    engineGameOver = true;
    if (!bestmoveSent) emitBestMove();
    return;
  }
  if (first == "feature") return parseFeatureLine(line);
  if (first == "pong") {
    const int number = words.size() >= 2 ? readDecimal(words[1]) : 0;
    notePong(number);
    if (relayedUntilPing != 0 && pongReceived(relayedUntilPing)) relayedUntilPing = 0;
    return;
  }
  std::optional<StatusLine> status = parseStatusLine(words);
  std::optional<ThinkingLine> thinking = status ? std::nullopt : parseThinkingLine(words);
  if (!status && !thinking) {
    // the pong may have come before its number was set here
    if (relayedUntilPing != 0 && !pongReceived(relayedUntilPing)) sendToGui("info string " + line);
    return;
  }
  if (bestmoveSent) return;
  if (status) return handleStatusLine(*status);
  handleThinkingLine(*thinking);
}

void relayEngineAnswersUntil(int ping) { relayedUntilPing = ping; }

void emitBestMove() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  engineClock.stop();
  BoardModel board;
  buildGuiPosition(board);
  MoveList legal;
  MoveGenerator generator;
  generator.genLegal(board, legal);

  std::string choice = NoLegalMoveText;
  if (legal.count > 0) {
    const BoardMove* chosen = &legal.moves[0];
    const BoardMove* preferred[] = {&pvFirstMove, &pvSecondMove};
    bool found = false;
    for (const BoardMove* candidate : preferred) {
      for (int i = 0; i < legal.count && !found && !candidate->isEmpty(); ++i) {
        if (legal.moves[i].sameMove(*candidate)) {
          chosen = &legal.moves[i];
          found = true;
        }
      }
    }
    choice = formatCoord(*chosen);
  }
  sendToGui("bestmove " + choice);
  bestmoveSent = true;
  searchState = SearchIdle;
}

void overruleStalledSearch() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  // the ticker looked without the lock: the engine's move may have come since
  if (stopWatchdog != 1) return;
  if (watchdogPingAnswered() && searchState == SearchOwnMove) {
    // Alive and answering: its move is to come (a move-now that reached it
    // before its search began was lost, so it gets another).
    logLine("The server answers; its move is waited for", TagEngineNote);
    sendToEngine("?");
    sendWatchdogPing();
    stopWatchdog = AnsweringEngineWatchdogTicks;
    return;
  }
  stopWatchdog = 0;
  emitBestMove();
  // reset under the lock, so that no transfer of the next go runs meanwhile
  sendToEngine("new");
  engineInForceMode = false;
  discardEngineGame();
}
