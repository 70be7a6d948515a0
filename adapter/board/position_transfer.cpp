#include "board/position_transfer.h"

#include <vector>

#include "board/engine_controls.h"
#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/send.h"
#include "host/words.h"

namespace {

// Before the GUI's first position command its game is the standard one, as
// a UCI engine would assume.
BoardModel standardStart() {
  BoardModel board;
  board.setFen(StandardStartFen);
  return board;
}

}  // namespace

BoardModel positionStart = standardStart();
BoardMove positionMoves[MaxGameMoves];
BoardModel engineStart;
BoardMove engineMoves[MaxGameMoves];
bool engineGameOver = false;
bool engineInForceMode = false;
BoardMove pvFirstMove;
BoardMove pvSecondMove;
BoardMove hintMove;
BoardMove ponderMoveSent;
bool hintMatchesPonder = false;

namespace {

// An engine that cannot analyse searches this level in analysis instead.
const LevelCommand AnalysisLevel{1, 1440, 0};
const char* const FileLetters = "abcdefgh";
const char PieceLetters[] = " PNBRQK";

// Empties every slot up to the end, not just the first: a stale move further on would rejoin the
// list once the slots before it are filled again.
void clearMoves(BoardMove* moves, int from = 0) {
  for (int i = from; i < MaxGameMoves; ++i) moves[i] = BoardMove();
}

// The counters too: the engine learns them only from a set-up.
bool isStandardStart(const BoardModel& board) {
  return standardStart().compare(board) == 0 && sameCounters(standardStart(), board);
}

// Leading moves equal in both records (from, to, promotion).
int commonPrefix(int limit) {
  // The limit must not exceed the shorter record, so that empty slots are never compared.
  int j = 0;
  while (j < limit && positionMoves[j].sameMove(engineMoves[j])) ++j;
  return j;
}

void sendMoveText(const BoardModel& board, const BoardMove& move) {
  std::string text = engineUsesSan ? board.formatSan(move, SanWithEquals) : formatCoord(move);
  sendToEngine(engineWantsUsermove ? "usermove " + text : text);
}

void startFreshEngineGame(bool infinite) {
  clearEngineMoveRecords();
  engineGameOver = false;
  sendToEngine("new");
  engineInForceMode = false;
  sendToEngine("post");
  sendPonderMode();
  if (adapterConfig.Computer && engineProcess.isRunning()) sendToEngine("computer");
  // The copy lets the next transfer find equal starts and continue this game.
  engineStart.copyFrom(positionStart);
  // After new the engine already has the standard position, so only another start needs a set-up.
  if (!isStandardStart(engineStart)) {
    sendToEngine("force");
    engineInForceMode = true;
    sendToEngine(buildSetupCommands(adapterConfig.Edit, engineStart.toFen()));
  }
  if (infinite && !adapterConfig.Analyze) {
    sendToEngine(formatLevel(AnalysisLevel, 0));
    lastLevelSent = AnalysisLevel;
  }
}

std::string pieceLines(const BoardModel& board, int side) {
  std::string text;
  for (int rank = 0; rank < 8; ++rank) {
    for (int file = 0; file < 8; ++file) {
      int code = board.squares[squareOf(file, rank)];
      // Skips empty squares and the other side's pieces; a white king on e1 yields the line Ke1.
      if (code == Empty || (side == 0) != isWhitePiece(code)) continue;
      text += PieceLetters[pieceTypeOf(code)];
      text += FileLetters[file];
      text += static_cast<char>('1' + rank);
      text += '\n';
    }
  }
  // In edit mode c switches the colour of the pieces that follow.
  return text + "c\n";
}

std::string castlingLine(bool held, const char* right) {
  return std::string(held ? "+" : "-") + right + "\n";
}

}  // namespace

void clearEngineMoveRecords() {
  pvFirstMove = BoardMove();
  pvSecondMove = BoardMove();
  hintMove = BoardMove();
  ponderMoveSent = BoardMove();
  hintMatchesPonder = false;
}

std::recursive_mutex& translationLock() {
  // Recursive, so that a handler already holding the lock can call another that takes it.
  static std::recursive_mutex lock;
  return lock;
}

int countMoves(const BoardMove* moves) {
  // The bound matters for a full record, which has no empty slot to stop at.
  int n = 0;
  while (n < MaxGameMoves && !moves[n].isEmpty()) ++n;
  return n;
}

int guiMoveCount() { return countMoves(positionMoves); }
int engineMoveCount() { return countMoves(engineMoves); }

// Each move flips the side: black to move at the start (1) and three moves played give 4 % 2 = 0,
// white.
int guiSideToMove() { return (positionStart.sideToMove + guiMoveCount()) % 2; }

void buildGuiPosition(BoardModel& board) {
  board.copyFrom(positionStart);
  for (int i = 0; i < MaxGameMoves && !positionMoves[i].isEmpty(); ++i) {
    // Plays a copy, so the record stays as stored whatever playIfLegal does to its argument.
    BoardMove move = positionMoves[i];
    board.playIfLegal(move);
  }
}

void buildEnginePosition(BoardModel& board) {
  board.copyFrom(engineStart);
  for (int i = 0; i < MaxGameMoves && !engineMoves[i].isEmpty(); ++i) {
    BoardMove move = engineMoves[i];
    board.playIfLegal(move);
  }
}

void handlePosition(const std::string& line) {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  std::vector<std::string> words = splitWords(line);
  positionStart.clear();
  clearMoves(positionMoves);

  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "fen") {
      if (i + 1 >= words.size()) break;
      std::string fen = words[++i];
      // side, castling, en passant and the two counters, only while each
      // field fits
      auto fits = [&](auto test) { return i + 1 < words.size() && test(words[i + 1]); };
      auto isNumber = [](const std::string& w) { return isDecimalWord(w) && w[0] != '-' && w[0] != '+'; };
      if (fits([](const std::string& w) { return w == "w" || w == "b"; })) {
        fen += " " + words[++i];
        if (fits([](const std::string& w) { return std::string("KQkq-").find(w[0]) != std::string::npos; })) {
          fen += " " + words[++i];
          if (fits([](const std::string& w) {
                return w == "-" ||
                       (w.size() >= 2 && w[0] >= 'a' && w[0] <= 'h' && (w[1] == '3' || w[1] == '6'));
              })) {
            fen += " " + words[++i];
            if (fits(isNumber)) {
              fen += " " + words[++i];
              if (fits(isNumber)) fen += " " + words[++i];
            }
          }
        }
      }
      positionStart.setFen(fen);
    } else if (word == "startpos") {
      positionStart.setFen(StandardStartFen);
    } else if (word == "moves") {
      BoardModel scratch;
      scratch.copyFrom(positionStart);
      std::vector<BoardMove> legal;
      for (++i; i < words.size(); ++i) {
        BoardMove move = scratch.parseMove(words[i]);
        if (move.status != MoveValid || move.isEmpty() || !scratch.playIfLegal(move)) continue;
        legal.push_back(move);
      }
      // a game longer than the record starts later, so that the record still
      // ends in the GUI's position (and its side to move)
      size_t first = legal.size() > MaxGameMoves ? legal.size() - MaxGameMoves : 0;
      for (size_t k = 0; k < first; ++k) positionStart.playIfLegal(legal[k]);
      for (size_t k = first; k < legal.size(); ++k) positionMoves[k - first] = legal[k];
    }
  }
}

std::string buildSetupCommands(int mode, const std::string& fen) {
  if (mode == EditSetboard) return "setboard " + fen + "\n";
  BoardModel board;
  board.setFen(fen);
  const bool whiteToMove = board.sideToMove == 0;
  std::string text;
  if (whiteToMove) {
    text = "new\nedit\n#\n";
  } else {
    // a white pawn move puts black on move before the board is cleared
    text = "new\nforce\n";
    if (engineWantsUsermove) text += "usermove ";
    text += engineUsesSan ? "a3\nedit\n#\n" : "a2a3\nedit\n#\n";
  }
  text += pieceLines(board, 0);
  text += pieceLines(board, 1);
  // Plain edit cannot express castling rights or an en passant square. A white king-side right
  // alone gives +w00 and then -w000.
  if (mode == EditCbEdit) {
    text += castlingLine(board.castlingRights & CastleWhiteKing, "w00");
    text += castlingLine(board.castlingRights & CastleWhiteQueen, "w000");
    text += castlingLine(board.castlingRights & CastleBlackKing, "b00");
    text += castlingLine(board.castlingRights & CastleBlackQueen, "b000");
    if (board.epSquare != NoSquare) text += "ep " + squareName(board.epSquare) + "\n";
  }
  if (whiteToMove) text += "c\n";
  return text + ".\n";
}

TransferStart beginEngineTransfer(bool infinite) {
  const int n = guiMoveCount();
  const int m = engineMoveCount();
  const bool sameStart = positionStart.compare(engineStart) == 0 && sameCounters(positionStart, engineStart);
  bool keep = false;

  // A finished engine game takes no moves any more: analysis in it, or in a
  // step back from it, starts afresh.
  const bool analysable = !(infinite && engineGameOver);
  if (sameStart && n > m) {
    keep = m >= 1 && commonPrefix(m) == m && analysable;
  } else if (sameStart && infinite && adapterConfig.UseUndo && analysable) {
    if (commonPrefix(n) == n) {
      if (n < m) {
        sendToEngine("force");
        engineInForceMode = true;
        for (int k = m; k > n; --k) sendToEngine("undo");
        clearMoves(engineMoves, n);
      }
      keep = n >= 1;
    }
  }

  TransferStart start;
  if (keep) {
    start.enginePlies = engineMoveCount();
    return start;
  }
  engineStart.clear();
  clearMoves(engineMoves);
  startFreshEngineGame(infinite);
  start.freshGame = true;
  return start;
}

TransferResult finishEngineTransfer(bool infinite, const ClockStep& clockStep) {
  if (engineGameOver) return TransferResult::GameOver;
  const int n = guiMoveCount();
  const int m = engineMoveCount();
  const int j = commonPrefix(std::min(n, m));

  bool forced = true;
  if (n - m >= 2) {
    sendToEngine("force");
    engineInForceMode = true;
  } else if (n - m == 1) {
    // an engine in force mode would only take the move, never answer it
    forced = engineInForceMode;
    if (infinite && adapterConfig.Analyze) {
      sendToEngine("force");
      engineInForceMode = forced = true;
    }
  }

  BoardModel scratch;
  buildEnginePosition(scratch);
  for (int k = j; k < MaxGameMoves && !positionMoves[k].isEmpty(); ++k) {
    if (!forced && k == n - 1) clockStep();
    engineMoves[k] = positionMoves[k];
    sendMoveText(scratch, positionMoves[k]);
    BoardMove played = positionMoves[k];
    scratch.playIfLegal(played);
  }
  return forced ? TransferResult::Forced : TransferResult::Thinking;
}

TransferResult syncEnginePosition(bool infinite, const ClockStep& clockStep) {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  beginEngineTransfer(infinite);
  return finishEngineTransfer(infinite, clockStep);
}

void appendEngineMove(const BoardMove& move) {
  int m = engineMoveCount();
  // A full record drops the move.
  if (m < MaxGameMoves) engineMoves[m] = move;
}

void discardEngineGame() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  engineStart.clear();
  // With no engine moves left, beginEngineTransfer cannot keep the game, so the next transfer
  // starts a new one.
  clearMoves(engineMoves);
}

void resetGameRecords() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  positionStart.setFen(StandardStartFen);
  clearMoves(positionMoves);
  engineStart.clear();
  clearMoves(engineMoves);
  engineGameOver = false;
  engineInForceMode = false;
}
