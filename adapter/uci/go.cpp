// go and ponderhit. An xboard engine keeps its own clock between moves, so
// the level is announced at a fresh game and again only when the GUI's
// clock shows a control the engine does not know about; time and otim go
// before every move that sets the engine thinking.
#include <mutex>
#include <utility>

#include "board/engine_controls.h"
#include "board/move_generator.h"
#include "board/position_transfer.h"
#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/log_file.h"
#include "host/send.h"
#include "host/words.h"
#include "uci/go.h"
#include "uci/move_deadline.h"
#include "xboard/engine_output.h"

int ownTimeMs = -1;
int opponentTimeMs = -1;
int storedMovestogo = -1;
int engineSideSent = 1;
Countdown opponentClock;

namespace {

// A depth that lifts an earlier depth limit.
constexpr int UnlimitedDepth = 99;
// Clocks given for analysis: a hundred days.
constexpr int AnalysisClockMs = 8'640'000;
constexpr int MsPerCentisecond = 10;

// The depth and move time in force for the current go.
int goDepth = -1;
int goMoveTimeMs = -1;
// The move time of the pondering go holds for its ponderhit: without it the
// engine would think on the level of a game without a clock.
int storedMoveTimeMs = -1;
int storedNodes = -1;
// An sd or st sent to the engine replaces its time control (duskwing's sd
// even searches without a clock), so the next go without them has to lift
// the limit and announce the level again.
bool engineDepthLimited = false;
bool engineMoveTimed = false;
// An analysis (or a game started for one) leaves the engine's control
// unknown: its clock was set to the analysis clock, so the skip test of the
// next clock go would see agreement and leave an older game's level (its
// increment, say) in force.
bool engineAnalysed = false;

void sendTimeAndOtim() {
  if (!engineWantsTime) return;
  if (ownTimeMs >= 0) sendToEngine("time " + std::to_string(ownTimeMs / MsPerCentisecond));
  if (opponentTimeMs >= 0) sendToEngine("otim " + std::to_string(opponentTimeMs / MsPerCentisecond));
}

void sendDepthAndMoveTime() {
  if (goDepth >= 1) {
    sendToEngine("sd " + std::to_string(goDepth));
    engineDepthLimited = true;
  }
  // whole seconds rounded down, as a GUI that times the move flags any
  // overshoot; below a second st would be left out and the engine's own
  // clock rule
  long long moveTimeSec = goMoveTimeMs >= 0 ? goMoveTimeMs / 1000LL : 0;
  if (goMoveTimeMs >= 1 && moveTimeSec < 1) moveTimeSec = 1;
  if (moveTimeSec >= 1) {
    sendToEngine("st " + std::to_string(moveTimeSec));
    engineMoveTimed = true;
  }
}

// No game reaches a position with a side that has not exactly one king,
// with a pawn on a back rank, or with the side not to move in check; an
// xboard engine refuses to set it up and never answers.
bool isUnreachable(const BoardModel& board) {
  int kings[2] = {0, 0};
  for (int square = 0; square < BoardSize; ++square) {
    if (!isOnBoard(square)) continue;
    const int code = board.squares[square];
    if (code == WhiteKing) ++kings[0];
    if (code == BlackKing) ++kings[1];
    if (pieceTypeOf(code) == WhitePawn && (rankOf(square) == 0 || rankOf(square) == 7)) return true;
  }
  if (kings[0] != 1 || kings[1] != 1) return true;
  MoveGenerator generator;
  return generator.inCheck(board, 1 - board.sideToMove);
}

// Mate, stalemate or an unreachable position: the engine has no move to give.
bool guiPositionHasNoMove() {
  BoardModel board;
  buildGuiPosition(board);
  return isUnreachable(board) || !hasLegalMove(board);
}

bool guiPositionAllowsEnPassant() {
  BoardModel board;
  buildGuiPosition(board);
  return board.epSquare != NoSquare;
}

void startFreshClocks() {
  engineSideSent = engineStart.sideToMove == 0 ? 1 : 0;
  engineClock.reset();
  opponentClock.reset();
}

}  // namespace

void resetGoState() {
  ownTimeMs = opponentTimeMs = storedMovestogo = -1;
  lastDepthSent = -1;
  lastLevelSent = LevelCommand{};
  engineSideSent = 1;
  engineClock.reset();
  opponentClock.reset();
  goDepth = goMoveTimeMs = storedMoveTimeMs = storedNodes = -1;
  goNodeLimit = -1;
  guiPonderGoRunning = false;
  engineDepthLimited = engineMoveTimed = engineAnalysed = false;
  cancelMoveDeadline();
}

void sendClockCommands() {
  sendTimeAndOtim();
  sendDepthAndMoveTime();
}

void handleGo(const std::string& line) {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  // 1. the go words
  GoRequest go = parseGoWords(splitWords(line));
  cancelMoveDeadline();
  if (go.searchMoves) logLine("searchmoves not passed on: the engine searches every move", TagEngineNote);
  // the engine thinks on the GUI's time exactly while a go ponder runs
  if (std::exchange(guiPonderGoRunning, go.ponder) != go.ponder) sendPonderMode();

  // 2. whose clock is whose
  const int n = guiMoveCount();
  const bool whiteToMove = guiSideToMove() == 0;
  ownTimeMs = whiteToMove ? go.whiteTimeMs : go.blackTimeMs;
  opponentTimeMs = whiteToMove ? go.blackTimeMs : go.whiteTimeMs;

  // 3. a bestmove is owed from here on
  bestmoveSent = false;
  // mate or stalemate: the engine has nothing to answer, so a go that ends
  // by itself is answered at once rather than never
  if (!go.ponder && !go.infinite && guiPositionHasNoMove()) {
    emitBestMove();
    return;
  }
  if (adapterConfig.ShowThinkingMove) statusPollMode = 1;

  // 4. depth limit, lifted again when the GUI gives none
  goDepth = go.depth;
  if (lastDepthSent != -1 && go.depth == -1) {
    goDepth = UnlimitedDepth;
    lastDepthSent = -1;
  } else {
    lastDepthSent = go.depth;
  }
  goMoveTimeMs = go.moveTimeMs;
  goNodeLimit = go.ponder ? -1 : go.nodes;

  // 5. pondering on the GUI's guess: only the opponent's clock runs, and
  // the engine thinks on in its game (it ponders every reply)
  if (go.ponder) {
    opponentClock.arm(opponentTimeMs >= 1 ? opponentTimeMs : 0);
    if (opponentTimeMs >= 1) opponentClock.start();
    storedMovestogo = go.movesToGo;
    storedMoveTimeMs = go.moveTimeMs;
    storedNodes = go.nodes;
    return;
  }

  // 6. analysis
  if (go.infinite) ownTimeMs = opponentTimeMs = AnalysisClockMs;

  // 7. keep, step back or start the engine's game
  TransferStart transfer = beginEngineTransfer(go.infinite);
  if (transfer.freshGame) startFreshClocks();

  // 8. level step
  if (!go.infinite) {
    // the depth limit is lifted before the level, which the engine's sd
    // would otherwise undo
    const bool liftDepth = go.depth < 1 && (goDepth == UnlimitedDepth || engineDepthLimited);
    if (liftDepth) {
      sendToEngine("sd " + std::to_string(UnlimitedDepth));
      goDepth = -1;
    }
    const bool liftMoveTime = engineMoveTimed && go.moveTimeMs < 1;
    LevelInputs inputs;
    inputs.announce = liftDepth || liftMoveTime || engineAnalysed;
    inputs.ownTimeMs = ownTimeMs;
    inputs.sideIncrementMs = whiteToMove ? go.whiteIncrementMs : go.blackIncrementMs;
    inputs.movesToGo = go.movesToGo;
    inputs.guiPlies = n;
    inputs.levelExtend = adapterConfig.LevelExtend;
    for (;;) {
      inputs.freshGame = transfer.freshGame;
      inputs.engineRemainingMs = static_cast<int>(engineClock.remaining());
      inputs.enginePlies = transfer.enginePlies;
      inputs.lastLevel = lastLevelSent;
      LevelDecision decision = decideLevel(inputs);
      if (decision.restartGame) {
        // Failsafe: the control changed in mid-game, so the engine starts afresh
        discardEngineGame();
        transfer = beginEngineTransfer(go.infinite);
        startFreshClocks();
        continue;
      }
      if (!decision.command.empty()) {
        sendToEngine(decision.command);
        engineDepthLimited = engineMoveTimed = engineAnalysed = false;
      }
      lastLevelSent = decision.nextLastLevel;
      break;
    }
  }

  // 9. the moves
  TransferResult result = finishEngineTransfer(go.infinite, sendClockCommands);
  if (result == TransferResult::GameOver) {
    emitBestMove();
    return;
  }

  // 10.
  const bool analysing = go.infinite && adapterConfig.Analyze;
  searchState = analysing ? SearchAnalysing : SearchOwnMove;
  if (go.infinite) engineAnalysed = true;

  // 11. a forced engine is told its side and clock and set going
  if (result == TransferResult::Forced) {
    if (analysing) {
      // an earlier go's sd also bounds the engine's analysis, which then
      // falls silent at that depth while the GUI waits for its lines
      // (sd 99 too replaces the engine's clock, so the next clock go lifts
      // it and announces the level again)
      if (goDepth >= 1) {
        sendToEngine("sd " + std::to_string(goDepth));
        engineDepthLimited = true;
      }
      sendToEngine("analyze");
      engineAnalysing = true;
      // the engine leaves analysis in force mode
      engineInForceMode = true;
    } else {
      // The side change puts the other side on move for a moment, which
      // costs the engine an en-passant capture (at worst the only answer to
      // a check, and the engine never moves); go alone sets its side.
      if (engineWantsColors && !guiPositionAllowsEnPassant()) {
        if (whiteToMove && engineSideSent == 1) sendToEngine("black");
        else if (!whiteToMove && engineSideSent == 0) sendToEngine("white");
      }
      sendTimeAndOtim();
      sendDepthAndMoveTime();
      if (engineWantsColors) sendToEngine(whiteToMove ? "white" : "black");
      sendToEngine("go");
      engineInForceMode = false;
      engineAnalysing = false;  // go ends an analysis
    }
  }

  // 12. the engine's clock runs until its move
  engineSideSent = whiteToMove ? 0 : 1;
  engineClock.arm(ownTimeMs >= 0 ? ownTimeMs : 0);
  engineClock.start();
  // st has whole seconds only; the GUI's move time is kept to the end
  if (searchState == SearchOwnMove && goMoveTimeMs >= 1) armMoveDeadline(goMoveTimeMs);
}

void endPondering() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  if (std::exchange(guiPonderGoRunning, false)) sendPonderMode();
}

void handlePonderhit() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  // a go with ponder waits for its ponderhit; any other would start a
  // search nobody asked for
  if (!guiPonderGoRunning) return;
  std::string line = "go";
  if (storedMovestogo >= 0) {
    line += " movestogo " + std::to_string(storedMovestogo);
    storedMovestogo = -1;
  }
  if (lastDepthSent > 0) line += " depth " + std::to_string(lastDepthSent.load());
  if (storedMoveTimeMs >= 1) {
    line += " movetime " + std::to_string(storedMoveTimeMs);
    storedMoveTimeMs = -1;
  }
  if (storedNodes >= 1) {
    line += " nodes " + std::to_string(storedNodes);
    storedNodes = -1;
  }
  if (ownTimeMs >= 0) {
    const bool whiteToMove = guiSideToMove() == 0;
    line += (whiteToMove ? " wtime " : " btime ") + std::to_string(ownTimeMs);
    if (opponentClock.remaining() != 0) {
      line += (whiteToMove ? " btime " : " wtime ") + std::to_string(opponentClock.remaining());
      opponentClock.reset();
    }
  }
  handleGo(line);
}
