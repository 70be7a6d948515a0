// Starting the xboard engine: command line, handshake with its waiting
// times, the first game and configuration commands; and ending it.
#pragma once

#include <string>

// Handshake timing
inline constexpr int HandshakeFirstWaitMs = 1000;   // after "protover 2"
inline constexpr int FeatureDonePollMs = 1000;      // while done=0 is pending
inline constexpr int FeatureDoneMaxPolls = 59;
inline constexpr int StopMoveWaitMs = 3000;         // quit while the engine thinks on its move
inline constexpr int StopEngineWatchdogTicks = 2;

// The level every fresh engine gets before the first go.
inline constexpr const char* FirstGameCommands = "new\nlevel 0 5 0\npost";

std::string formatHashCommand();
std::string engineCommandLine();

bool startEngine();
void stopEngine();
// Sends exit, but only to an engine that the adapter put into analysis.
void leaveEngineAnalysis();
void sendHashCommand();
void sendPonderMode();
// "egtpath gaviota PATH" from GaviotaTbPath, to a running engine that reads
// Gaviota tables; an empty path turns its tables off.
void sendGaviotaPath();
// "cores N" from Threads, to a running engine with the smp feature.
void sendCoresCommand();
