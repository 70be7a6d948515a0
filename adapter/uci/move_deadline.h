// Telling the engine to move now: on the GUI's stop, and at the end of a go
// movetime. xboard's st counts whole seconds, so the engine alone would
// overrun a move time with a fraction (go movetime 300 becomes st 1); when
// the time is up the engine is told to move now, as on the stop.
#pragma once

// Ticks the engine gets to answer a stop on its own move.
inline constexpr int StopWatchdogTicks = 4;

// Sends an engine that thinks on its own move the move-now command and arms
// the stop watchdog; false (nothing sent) for any other state.
bool tellEngineToMoveNow();

// Arms the deadline of the go that has just set the engine thinking; any
// earlier deadline is dropped.
void armMoveDeadline(int moveTimeMs);
// Drops the armed deadline (a later go, or a fresh start).
void cancelMoveDeadline();
