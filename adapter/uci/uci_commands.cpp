#include "uci/uci_commands.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "board/position_transfer.h"
#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/main_events.h"
#include "host/send.h"
#include "host/text_helpers.h"
#include "uci/go.h"
#include "uci/options.h"
#include "uci/words.h"
#include "xboard/engine_options.h"
#include "xboard/engine_output.h"
#include "xboard/engine_start.h"

namespace {

using LineCommand = std::function<void(const std::string& line)>;

// Commands matched by the whole line.
const std::vector<std::pair<const char*, std::function<void()>>> wholeLineCommands = {
    {"uci", handleUciHandshake},
    {"quit", stopEngine},
    {"stop", handleStop},
};

// Commands matched by their first word; the line is handed on whole.
const std::vector<std::pair<const char*, LineCommand>> firstWordCommands = {
    {"setoption", handleSetOption},
    {"go", handleGo},
    {"position", handlePosition},
    {"ponderhit", [](const std::string&) { handlePonderhit(); }},
};

const AdapterHookInstaller installer([](AdapterHooks& hooks) {
  hooks.guiLine = handleUciLine;
  hooks.stopEngine = stopEngine;
  hooks.overruleStalledSearch = overruleStalledSearch;
  hooks.setOption = handleSetOption;
  hooks.defineEngineOption = defineEngineOption;
});

}  // namespace

void handleUciHandshake() {
  // the engine reader writes the name when the engine announces it
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  sendToGui("id name " + adapterConfig.engineName);
  sendToGui("id author " + adapterConfig.engineAuthor);
  printOptions();
  sendToGui("uciok");
}

bool handleIsReady() {
  if (!engineProcess.isRunning() && !startEngine()) {
    sendToGui(EngineStartFailure);
    signalStartEvent();
    return false;
  }
  sendToGui("readyok");
  return true;
}

void handleStop() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  statusPollMode = 0;
  if (searchState == SearchOwnMove) {
    sendToEngine("?");
    stopWatchdog = StopWatchdogTicks;
  } else if (searchState == SearchAnalysing) {
    sendToEngine("exit");
    emitBestMove();
  } else {
    emitBestMove();
  }
}

bool handleUciLine(const std::string& rawLine, std::intptr_t) {
  std::string line = trimText(rawLine);
  if (line.empty()) return true;
  logLine(line, TagFromGui);

  if (line == "isready") return handleIsReady();
  for (const auto& [command, run] : wholeLineCommands) {
    if (line == command) {
      run();
      return true;
    }
  }
  std::string word = fieldOf(line, 1);
  for (const auto& [command, run] : firstWordCommands) {
    if (word == command) {
      run(line);
      return true;
    }
  }
  return true;  // other commands (ucinewgame, debug, register ...) are ignored
}
