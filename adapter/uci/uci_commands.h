// The UCI command handler: the line handler of the GUI reader thread.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* EngineStartFailure = "Error starting engine.";
// Ticks the engine gets to answer a stop on its own move.
inline constexpr int StopWatchdogTicks = 4;

// Answers false to end the GUI reader (the engine could not be started).
bool handleUciLine(const std::string& line, std::intptr_t userValue);

void handleUciHandshake();
bool handleIsReady();
void handleStop();
