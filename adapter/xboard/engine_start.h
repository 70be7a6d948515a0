// Starting the xboard engine: command line, handshake with its waiting
// times, the first game and configuration commands; and ending it.
#pragma once

#include <string>

// Handshake timing
inline constexpr int HandshakeFirstWaitMs = 1000;  // after "protover 2"
inline constexpr int FeatureDonePollMs = 1000;     // while done=0 is pending
inline constexpr int FeatureDoneMaxPolls = 59;
inline constexpr int StopMoveWaitMs = 3000;  // quit while the engine thinks on its move
inline constexpr int StopEngineWatchdogTicks = 2;
// A probe looks for done=1 this often, and gives the engine this long to
// end after its quit before ending it by force.
inline constexpr int ProbePollMs = 10;
inline constexpr int ProbeExitWaitMs = 3000;

// The level every fresh engine gets before the first go.
inline constexpr const char* FirstGameCommands = "new\nlevel 0 5 0\npost";

std::string formatHashCommand();
std::string engineCommandLine();

// Runs the engine briefly, for the features it announces (its name, its
// tables, smp ...), so that the GUI's first uci already lists every option;
// done again only when Program (or what else makes its command line) or
// Protocol changed since. Answers whether a probe ran.
bool probeEngineIfStale();
bool startEngine();
void stopEngine();
// Sends exit, but only to an engine that the adapter put into analysis.
void leaveEngineAnalysis();
// Hash held to its advertised range.
int advertisedHash();
// HashCommand formatted; without a HashCommand "memory N" to an engine that
// announced the memory feature. The engine's answer goes to the GUI.
void sendHashCommand();
// "egtpath gaviota PATH" from GaviotaTbPath, to a running engine that reads
// Gaviota tables; an empty path turns its tables off.
void sendGaviotaPath();
// "egtpath syzygy PATH" from SyzygyPath, the same way.
void sendSyzygyPath();
// "cores N" from Threads, to a running engine with the smp feature.
void sendCoresCommand();
