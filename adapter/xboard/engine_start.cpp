// The engine start is lazy (first isready) and blocks the GUI reader for the
// whole handshake, so the GUI's readyok means the engine is ready. Feature
// lines arrive meanwhile on the engine reader thread; featureDonePending is
// the one value that passes between the two.
#include "xboard/engine_start.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "board/engine_controls.h"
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
#include "xboard/engine_options.h"
#include "xboard/engine_output.h"
#include "xboard/engine_ping.h"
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

// The protocol-2 handshake: the engine gets InitTime seconds (at least one)
// to announce its features, and one that announced done=0 up to 59 more,
// ended early by done=1. A probe, which only wants the features, goes on as
// soon as done=1 has come.
void runHandshake(bool endAtDone) {
  const long long initTimeMs = static_cast<long long>(effectiveInitTime()) * MsPerSecond;
  if (adapterConfig.Protocol == 1) {
    sleepMs(initTimeMs);
    sendToEngine("xboard");
    return;
  }
  featureDoneAnnounced = false;
  sendToEngine("xboard\nprotover 2");
  if (endAtDone) {
    const long long waitMs = std::max<long long>(initTimeMs, HandshakeFirstWaitMs);
    for (long long waited = 0; !featureDoneAnnounced && !featureDonePending && waited < waitMs;
         waited += ProbePollMs)
      sleepMs(ProbePollMs);
  } else {
    sleepMs(HandshakeFirstWaitMs);
    if (!featureDonePending && initTimeMs > 0) sleepMs(initTimeMs - HandshakeFirstWaitMs);
  }
  // an engine that announced done=0 gets more time, ended by done=1
  for (int poll = 0; featureDonePending && poll < FeatureDoneMaxPolls; ++poll) sleepMs(FeatureDonePollMs);
}

// What a probe learns depends on these; another value asks for a new probe.
std::string probeKey() { return engineCommandLine() + "\n" + std::to_string(adapterConfig.Protocol.load()); }

std::string probedKey;

// A fresh engine starts from the defaults of every feature.
bool spawnEngine(const std::string& commandLine) {
  resetNegotiatedFeatures();
  // another engine's name is not this one's
  adapterConfig.engineName = adapterConfig.configuredEngineName;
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
  engineReader.setSource(engineProcess.fromEngine(), handleEngineOutput);
  engineReader.start(ThreadPriorityNormal);
  return true;
}

void sendQueuedSetting(const std::string& setting) {
  if (setting == "Hash") sendHashCommand();
  else if (setting == "Threads") sendCoresCommand();
  else if (setting == "GaviotaTbPath") sendGaviotaPath();
  else if (setting == "SyzygyPath") sendSyzygyPath();
}

// The start sends each setting set before it in the order set; the others
// go first, in this order, so that a setting the GUI gave wins.
void sendStartSettings() {
  if (!isSettingQueued("Hash")) sendHashCommand();
  sendPonderMode();
  if (isSetText(adapterConfig.GaviotaTbPath) && !isSettingQueued("GaviotaTbPath")) sendGaviotaPath();
  if (isSetText(adapterConfig.SyzygyPath) && !isSettingQueued("SyzygyPath")) sendSyzygyPath();
  if (!isSettingQueued("Threads")) sendCoresCommand();
  sendEngineOptionDefaults();
  flushEngineCommandQueue(sendQueuedSetting);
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
  return fillTemplate(adapterConfig.HashCommand, std::to_string(advertisedHash()));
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

bool probeEngineIfStale() {
  if (engineProcess.isRunning() || !isSetText(adapterConfig.Program) || adapterConfig.Protocol == 1)
    return false;
  const std::string key = probeKey();
  if (key == probedKey) return false;
  probedKey = key;
  const std::string commandLine = engineCommandLine();
  logLine("Probing server for its features: " + commandLine, TagEngineNote);
  if (!spawnEngine(commandLine)) {
    priorityFollowEnabled = true;
    return false;
  }
  runHandshake(true);
  sendToEngine("quit");
  engineProcess.close(true, ProbeExitWaitMs);
  // the reader ends with the engine's output
  engineReader.stop();
  priorityFollowEnabled = true;
  logLine("Probe ended; the server starts again at the first isready", TagEngineNote);
  return true;
}

bool startEngine() {
  if (engineProcess.isRunning()) return true;
  if (!isSetText(adapterConfig.Program)) return false;

  std::string commandLine = engineCommandLine();
  logLine("Starting server: " + commandLine, TagEngineNote);
  if (!spawnEngine(commandLine)) return false;
  probedKey = probeKey();
  runHandshake(false);

  sendToEngine(FirstGameCommands);
  lastLevelSent = LevelCommand{0, 5, 0};
  // what a go sent before the start never reached the engine
  discardEngineGame();
  if (isSetText(adapterConfig.InitString)) sendToEngine(adapterConfig.InitString);
  sendStartSettings();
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

int advertisedHash() {
  return std::clamp(adapterConfig.Hash.load(), adapterConfig.HashMin.load(),
                    std::max(adapterConfig.HashMin.load(), adapterConfig.HashMax.load()));
}

void sendHashCommand() {
  if (!engineProcess.isRunning()) return;
  std::string command;
  if (isSetText(adapterConfig.HashCommand)) {
    if (adapterConfig.HashOnCommandline) return;
    command = formatHashCommand();
  } else if (engineTakesMemory) {
    // the protocol's own command, for an engine that announced it
    command = "memory " + std::to_string(advertisedHash());
  } else {
    return;
  }
  // what the engine answers (a size it cannot take, say) is the GUI's to
  // see; the window opens before the command goes, as the answer may come
  // before the ping that closes it is sent
  const int ping = reservePing();
  relayEngineAnswersUntil(ping);
  sendToEngine(command);
  sendReservedPing(ping);
}

namespace {

void sendTablePath(const char* kind, const std::atomic<bool>& engineReadsKind, const std::string& setting) {
  if (!engineProcess.isRunning() || !engineReadsKind) return;
  const std::string path = setting == EmptyText ? std::string() : setting;
  const std::string command = std::string("egtpath ") + kind;
  sendToEngine(path.empty() ? command : command + " " + path);
}

}  // namespace

void sendGaviotaPath() { sendTablePath("gaviota", engineReadsGaviota, adapterConfig.GaviotaTbPath); }
void sendSyzygyPath() { sendTablePath("syzygy", engineReadsSyzygy, adapterConfig.SyzygyPath); }

void sendCoresCommand() {
  if (engineProcess.isRunning() && engineSearchesOnCores)
    sendToEngine("cores " + std::to_string(adapterConfig.Threads));
}
