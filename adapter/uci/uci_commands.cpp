#include "uci/uci_commands.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "board/position_transfer.h"
#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/main_events.h"
#include "host/reader_threads.h"
#include "host/send.h"
#include "host/text_helpers.h"
#include "host/words.h"
#include "uci/go.h"
#include "uci/move_deadline.h"
#include "uci/options.h"
#include "xboard/engine_options.h"
#include "xboard/engine_output.h"
#include "xboard/engine_ping.h"
#include "xboard/engine_start.h"

namespace {

using LineCommand = std::function<void(const std::string& line)>;

// Commands matched by the whole line.
const std::vector<std::pair<const char*, std::function<void()>>> wholeLineCommands = {
    {"uci", handleUciHandshake},
    {"stop", handleStop},
};

// Commands matched by their first word; the line is handed on whole.
const std::vector<std::pair<const char*, LineCommand>> firstWordCommands = {
    {"setoption", handleSetOption},
    {"go", handleGo},
    {"position", handlePosition},
    {"ponderhit", [](const std::string&) { handlePonderhit(); }},
};

}  // namespace

void installUciFrontEnd(AdapterHooks& hooks) {
  hooks.guiLine = handleUciLine;
  // the end of GUI input ends the engine as quit does
  hooks.stopEngine = stopEngineAndAwaitItsEnd;
  hooks.overruleStalledSearch = overruleStalledSearch;
  hooks.setOption = handleSetOption;
  hooks.defineEngineOption = defineEngineOption;
}

std::string shownEngineName() {
  const std::string& name = adapterConfig.engineName;
  if (!name.empty() && name != EmptyText) return name;
  // neither configured nor announced: the program's own name
  const std::string program = splitCommandLine(trimText(adapterConfig.Program)).program;
  if (program.empty() || adapterConfig.Program == EmptyText) return UnnamedEngine;
  return program.substr(program.find_last_of('/') + 1);
}

std::string shownEngineAuthor() {
  const std::string& author = adapterConfig.engineAuthor;
  return author.empty() || author == EmptyText ? std::string(UnknownAuthor) : author;
}

void handleUciHandshake() {
  // the engine's features decide some options (and its name): a GUI asks
  // for the list once, before any isready
  probeEngineIfStale();
  // the engine reader writes the name when the engine announces it
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  sendToGui("id name " + shownEngineName());
  sendToGui("id author " + shownEngineAuthor());
  printOptions();
  sendToGui("uciok");
}

bool ensureEngineStarted() {
  if (engineProcess.isRunning() || startEngine()) return true;
  sendToGui(EngineStartFailure);
  signalStartEvent();
  return false;
}

bool handleIsReady() {
  if (!ensureEngineStarted()) return false;
  // ready is what the engine says: it has handled everything before (a
  // new hash table may take it seconds)
  if (const int ping = sendPing(); ping != 0 && !awaitPong(ping, ReadyPongWaitMs))
    logLine("No pong from the server; readyok all the same", TagEngineNote);
  sendToGui("readyok");
  return true;
}

void stopEngineAndAwaitItsEnd() {
  stopEngine();
  // An engine that ignores quit must not keep the adapter alive; one that
  // ends in time is seen to the end of its output.
  for (int waited = 0; engineReader.exists() && !engineReader.hasEnded() && waited < QuitEngineWaitMs;
       waited += QuitPollMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(QuitPollMs));
}

bool handleQuit() {
  stopEngineAndAwaitItsEnd();
  return false;
}

void handleStop() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  statusPollMode = 0;
  endPondering();
  cancelMoveDeadline();
  if (tellEngineToMoveNow()) return;
  if (searchState == SearchAnalysing) {
    leaveEngineAnalysis();
    emitBestMove();
  } else if (!bestmoveSent) {
    // a second stop, or one without a go, would give the GUI a bestmove it
    // takes for the answer to its next go
    emitBestMove();
  }
}

bool handleUciLine(const std::string& rawLine, std::intptr_t) {
  std::string line = trimText(rawLine);
  if (line.empty()) return true;
  logLine(line, TagFromGui);

  if (line == "isready") return handleIsReady();
  if (line == "quit") return handleQuit();
  for (const auto& [command, run] : wholeLineCommands) {
    if (line == command) {
      run();
      return true;
    }
  }
  std::string word = fieldOf(line, 1);
  // A go before the first isready starts the engine as that isready would:
  // without an engine it would never get its bestmove.
  if (word == "go" && !ensureEngineStarted()) return false;
  for (const auto& [command, run] : firstWordCommands) {
    if (word == command) {
      run(line);
      return true;
    }
  }
  return true;  // other commands (ucinewgame, debug, register ...) are ignored
}
