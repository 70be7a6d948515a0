// Translation of the xboard engine's output for the UCI GUI: its move
// becomes bestmove (with a ponder move from its own principal variation),
// thinking and stat01 lines become info lines, results and resignation an
// info string plus a result command for the engine. The moves it remembers
// from the engine's lines are kept with the game records
// (board/position_transfer.h).
#pragma once

#include <string>

void handleEngineLine(const std::string& line);
// Until the pong of this ping (0: none), engine lines that are no part of
// the protocol go to the GUI as info strings: the engine's answer to a
// command the GUI's option caused.
void relayEngineAnswersUntil(int ping);
void emitBestMove();

// The stop watchdog's last tick: answers the GUI itself, resets the engine
// with "new" and forgets its game; nothing when the engine's move or result
// has cleared the watchdog meanwhile.
void overruleStalledSearch();
