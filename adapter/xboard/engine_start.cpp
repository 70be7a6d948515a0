// The engine start is lazy (first isready) and blocks the GUI reader for the
// whole handshake, so the GUI's readyok means the engine is ready. Feature
// lines arrive meanwhile on the engine reader thread; featureDonePending is
// the one value that passes between the two.
#include "xboard/engine_start.h"

#include <chrono>
#include <thread>

#include "board/position_transfer.h"
#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/main_events.h"
#include "host/priority.h"
#include "host/reader_threads.h"
#include "host/send.h"
#include "host/text_helpers.h"
#include "uci/go.h"
#include "xboard/engine_options.h"
#include "xboard/engine_output.h"
#include "xboard/features.h"

namespace {

constexpr int MsPerSecond = 1000;

// EmptyText stands for a setting left blank, so both it and a zero-length string count as not set.
bool isSetText(const std::string& text) { return !text.empty() && text != EmptyText; }

// Zero or negative waits return at once, so callers may pass a computed remainder unchecked.
void sleepMs(long long ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Runs on the engine reader thread, also while startEngine is still asleep in the handshake.
bool handleEngineOutput(const std::string& line, std::intptr_t) {
  handleEngineLine(line);
  return true;
}

// Protocol 1 has no feature lines, so the configured time simply passes before xboard goes out.
// Otherwise the first second is part of the configured time: with 3 seconds, 1000 ms pass, then
// 2000 ms more unless done=0 has arrived. A pending done=0 is polled once a second for at most 59
// further seconds, so an engine that never sends done=1 cannot block the start forever.
void runHandshake() {
  const long long initTimeMs = static_cast<long long>(effectiveInitTime()) * MsPerSecond;
  if (adapterConfig.Protocol == 1) {
    sleepMs(initTimeMs);
    sendToEngine("xboard");
    return;
  }
  sendToEngine("xboard\nprotover 2");
  sleepMs(HandshakeFirstWaitMs);
  if (!featureDonePending && initTimeMs > 0) sleepMs(initTimeMs - HandshakeFirstWaitMs);
  // an engine that announced done=0 gets more time, ended by done=1
  for (int poll = 0; featureDonePending && poll < FeatureDoneMaxPolls; ++poll) sleepMs(FeatureDonePollMs);
}

// RunIdle overrides both other settings. Normal values need no call, because startEngine already
// set class and thread priority to normal before the spawn.
void applyStartPriorities() {
  if (adapterConfig.RunIdle) {
    engineProcess.setPriorityClass(PriorityClassIdle);
    return;
  }
  if (adapterConfig.requestedPriorityClass != PriorityClassNormal) {
    engineProcess.setPriorityClass(adapterConfig.requestedPriorityClass);
    logPriorityClass(adapterConfig.requestedPriorityClass);
  }
  if (adapterConfig.Priority != ThreadPriorityNormal) {
    engineProcess.setThreadPriority(adapterConfig.Priority);
    logThreadPriority(adapterConfig.Priority);
  }
}

}  // namespace

std::string formatHashCommand() {
  return fillTemplate(adapterConfig.HashCommand, std::to_string(adapterConfig.Hash.load()));
}

// The hash command travels either here or through sendHashCommand, never both, since the two test
// HashOnCommandline in opposite ways.
std::string engineCommandLine() {
  std::string commandLine = trimText(adapterConfig.Program);
  if (adapterConfig.HashOnCommandline && isSetText(adapterConfig.HashCommand)) {
    commandLine += ' ';
    commandLine += formatHashCommand();
  }
  return commandLine;
}

// A running engine is left as it is, so repeated calls are harmless. Priority following stays off
// from before the spawn until the start has succeeded or failed; an exit added in between must
// switch it on again.
bool startEngine() {
  if (engineProcess.isRunning()) return true;
  if (!isSetText(adapterConfig.Program)) return false;

  std::string commandLine = engineCommandLine();
  logLine("Starting server: " + commandLine, TagEngineNote);
  priorityFollowEnabled = false;
  engineProcess.setPriorityClass(PriorityClassNormal);
  engineProcess.setThreadPriority(ThreadPriorityNormal);
  if (engineProcess.spawn(commandLine) == 0) {
    engineProcess.close(adapterConfig.TerminateHard);
    logLine("Error starting server program.", TagEngineNote);
    priorityFollowEnabled = true;
    return false;
  }

  engineAnalysing = false;
  // The reader has to run before the handshake, because its thread handles the feature lines that
  // change featureDonePending.
  engineReader.setSource(engineProcess.fromEngine(), handleEngineOutput);
  engineReader.start(ThreadPriorityNormal);
  runHandshake();

  sendToEngine(FirstGameCommands);
  // Must match the level in FirstGameCommands, as it records what the engine was last told.
  lastLevelSent = LevelCommand{0, 5, 0};
  // what a go sent before the start never reached the engine
  discardEngineGame();
  if (isSetText(adapterConfig.InitString)) sendToEngine(adapterConfig.InitString);
  // The configuration follows the handshake because the cores and Gaviota commands depend on
  // announced features. Commands queued earlier are flushed after it, so they meet a configured
  // engine.
  sendHashCommand();
  sendPonderMode();
  if (isSetText(adapterConfig.GaviotaTbPath)) sendGaviotaPath();
  sendCoresCommand();
  flushEngineCommandQueue();
  applyStartPriorities();

  priorityFollowEnabled = true;
  signalStartEvent();
  return true;
}

// An engine thinking on its own move is told to move now and gets three seconds to answer before
// quit; otherwise only analysis has to be left. With no engine running there is nothing to close,
// so the start event is signalled instead, and failMainWait is called if that fails.
void stopEngine() {
  statusPollMode = 0;
  priorityFollowEnabled = false;
  engineProcess.setPriorityClass(PriorityClassNormal);
  engineProcess.setThreadPriority(ThreadPriorityNormal);

  if (searchState == SearchOwnMove) {
    sendToEngine("?");
    stopWatchdog = StopEngineWatchdogTicks;
    sleepMs(StopMoveWaitMs);
  } else {
    leaveEngineAnalysis();
  }

  if (engineProcess.isRunning()) {
    sendToEngine("quit");
    engineProcess.close(adapterConfig.TerminateHard);
  } else if (!signalStartEvent()) {
    failMainWait();
  }
  priorityFollowEnabled = true;
}

void leaveEngineAnalysis() {
  // The exchange tests and clears the flag in one step, so two threads calling this cannot both
  // send exit.
  if (engineAnalysing.exchange(false)) sendToEngine("exit");
}

void sendHashCommand() {
  if (engineProcess.isRunning() && !adapterConfig.HashOnCommandline && isSetText(adapterConfig.HashCommand))
    sendToEngine(formatHashCommand());
}

void sendGaviotaPath() {
  if (!engineProcess.isRunning() || !engineReadsGaviota) return;
  // EmptyText becomes an empty path here, which sends the bare command. startEngine skips this
  // call for an unset path.
  const std::string path = adapterConfig.GaviotaTbPath == EmptyText ? std::string() : adapterConfig.GaviotaTbPath;
  sendToEngine(path.empty() ? "egtpath gaviota" : "egtpath gaviota " + path);
}

void sendCoresCommand() {
  if (engineProcess.isRunning() && engineSearchesOnCores) sendToEngine("cores " + std::to_string(adapterConfig.Threads));
}

void sendPonderMode() {
  // Sending hard first puts the engine into a known mode, so the easy after it leaves pondering
  // off whatever was set before.
  if (engineProcess.isRunning()) sendToEngine(adapterConfig.Ponder ? "hard" : "hard\neasy");
}
