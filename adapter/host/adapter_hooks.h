#pragma once
// Plug-in points through which the UCI front end and the xboard back end join
// the host, which includes neither. The program's main fills them in
// (installUciFrontEnd, uci/uci_commands.h) before the host starts; a test
// fills in what it needs. An empty entry is skipped by the host.

#include <cstdint>
#include <functional>
#include <string>

struct AdapterHooks {
  // The GUI reader's line handler (the UCI command handler), a LineHandler
  // of host/reader_threads.h: false ends the reader.
  std::function<bool(const std::string& line, std::intptr_t userValue)> guiLine;
  // Ends the engine at shutdown (main routine step 9).
  std::function<void()> stopEngine;
  // The stop watchdog's last tick: the GUI gets its bestmove and the engine
  // is reset, unless the engine's own answer landed first (which only the
  // translation can tell, under its lock).
  std::function<void()> overruleStalledSearch;
  // Applies one "setoption name K value V" line ("[OPTIONS]" of the configuration).
  std::function<void(const std::string& line)> setOption;
  // Defines one engine option from a key and value of "[EXTRAS]".
  std::function<void(const std::string& key, const std::string& value)> defineEngineOption;
};

AdapterHooks& adapterHooks();
