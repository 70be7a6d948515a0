// The UCI command handler: the line handler of the GUI reader thread.
#pragma once

#include <cstdint>
#include <string>

#include "uci/move_deadline.h"

struct AdapterHooks;

inline constexpr const char* EngineStartFailure = "Error starting engine.";
// The identity shown when neither the configuration nor the engine names one.
inline constexpr const char* UnnamedEngine = "parlex";
inline constexpr const char* UnknownAuthor = "unknown";
// How long quit waits for the engine to end before the adapter ends anyway.
inline constexpr int QuitEngineWaitMs = 3000;
inline constexpr int QuitPollMs = 20;

// Answers false to end the GUI reader (the engine could not be started, or quit).
bool handleUciLine(const std::string& line, std::intptr_t userValue);

// The name and author of the uci answer: as configured or announced, never empty.
std::string shownEngineName();
std::string shownEngineAuthor();

// Joins the UCI front end and the xboard back end to the host: the GUI
// reader's line handler, the engine's end, the stop watchdog's last tick
// and the configuration's options. The program's main calls it first.
void installUciFrontEnd(AdapterHooks& hooks);

void handleUciHandshake();
// Starts the engine unless it runs; on failure tells the GUI and answers
// false (the adapter then ends).
bool ensureEngineStarted();
bool handleIsReady();
// Stops the engine as quit does and waits up to QuitEngineWaitMs for its end.
void stopEngineAndAwaitItsEnd();
bool handleQuit();
void handleStop();
