#pragma once
// The engine's side of the xboard protocol: the poll of the input queue and
// the command interpreter. What the engine prints goes through output.h,
// which every unit below this one uses instead of including it.
//
// Every command runs on the main thread from checkInput, often from inside
// a running search or ponder. Commands change only gamePosition, the flags
// and the time control; one that must end the current thinking sets
// stopSearch, and the main loop decides afresh.

#include "output.h"

// Input
// Runs every queued input line through parseOption and answers a pending
// ping. Returns 1 when a line was executed. At end of input the engine quits.
int checkInput();
// Input lines checkInput has executed since start-up.
long long inputLinesRun();
// Waits for one poll interval (10 ms) whatever it is asked, or until an
// input line arrives: an idle engine answers a command at once.
void sleep(int milliseconds);

// Interpreter
// Executes one xboard command line (without its newline).
void parseOption(const char* line);
// Runs the commands that waited for the end of a search (cores, memory);
// called by the main loop after each search and ponder.
void runDeferredCommands();
// The end of quit: writes the learn file in learn mode, stops the input
// reader and ends the process with exit code 0.
[[noreturn]] void quitEngine();

// Transposition table size of start-up and of a failed hash command.
constexpr long long DefaultHashBytes = 16777216;
