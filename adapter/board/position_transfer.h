// The game the GUI last described and the game the engine has been told,
// and the transfer of the first to the second at each go: only the new
// moves when the engine's game is a prefix, undo during analysis when the
// GUI stepped back, otherwise a new engine game with the start position set
// by setboard, edit or cb-edit. Below both protocol sides: the go
// translation and the output translation call it, it calls neither.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "board/board_model.h"

inline constexpr int MaxGameMoves = 1024;
inline constexpr const char* StandardStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Game records; a list ends at its first empty slot.
extern BoardModel positionStart;
extern BoardMove positionMoves[MaxGameMoves];
extern BoardModel engineStart;
extern BoardMove engineMoves[MaxGameMoves];
extern bool engineGameOver;
// The engine takes moves without answering them: after force (a set-up, a
// transfer of several moves) and after analysis, until go or new.
extern bool engineInForceMode;

// Moves remembered from the engine's output (the empty record marks none),
// written by the output translation (xboard/engine_output.h).
extern BoardMove pvFirstMove;
extern BoardMove pvSecondMove;
extern BoardMove hintMove;
extern BoardMove ponderMoveSent;
extern bool hintMatchesPonder;
// Forgets them (a new engine game).
void clearEngineMoveRecords();

// Serialises the translation handlers of the GUI reader, the engine reader,
// the ticker and the move-time timer over the records above and the go
// state of board/engine_controls.h. Recursive: an answer to the GUI
// (emitBestMove), a move-now and the end of an engine game are entry points
// of their own and are also called inside a held section. Never held while
// waiting for the engine.
std::recursive_mutex& translationLock();

// Reading the GUI's game
void handlePosition(const std::string& line);
int countMoves(const BoardMove* moves);
int guiMoveCount();
int engineMoveCount();
// 0 white, 1 black: the side to move in the GUI's game.
int guiSideToMove();
// The GUI's and the engine's current positions, rebuilt from the records.
void buildGuiPosition(BoardModel& board);
void buildEnginePosition(BoardModel& board);

// Setting an engine to a position
std::string buildSetupCommands(int mode, const std::string& fen);

// Transfer at go, in two parts around the level step. The go translation
// passes its clock step (time, otim, sd, st), which goes just before the
// move that sets a not-forced engine thinking. GameOver: the engine's game
// has ended, nothing was sent, and the caller answers the GUI itself.
struct TransferStart {
  bool freshGame = false;
  int enginePlies = 0;  // moves the engine had before the new ones (0 when fresh)
};
enum class TransferResult { Forced, Thinking, GameOver };
using ClockStep = std::function<void()>;
TransferStart beginEngineTransfer(bool infinite);
TransferResult finishEngineTransfer(bool infinite, const ClockStep& clockStep);
// Both parts without a level step in between.
TransferResult syncEnginePosition(bool infinite, const ClockStep& clockStep);

// The engine's game record
void appendEngineMove(const BoardMove& move);
void discardEngineGame();
// Back to the state at program start (no position, no engine game).
void resetGameRecords();
