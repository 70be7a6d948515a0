#include "host/adapter_main.h"

#include <csignal>

#include <unistd.h>

#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/clocks.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/main_events.h"
#include "host/priority.h"
#include "host/reader_threads.h"
#include "host/text_helpers.h"

std::string configFileNameFromArguments(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) joined += " " + argument;
  return trimText(joined);
}

void readConfiguration(const std::string& name) {
  if (name.empty() || !readConfigFile(name)) readConfigFile(DefaultConfigFileName);
}

int runAdapter(int argc, char** argv) {
  // 1. locks exist statically; the uptime clock starts first
  uptimeClock.start();
  // A GUI closing our output must not end the adapter by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Nor a file-size limit reached by the log: the write fails instead.
  std::signal(SIGXFSZ, SIG_IGN);

  // 2. banner, still buffered
  logLine(AdapterBanner, TagBanner);

  // 3. the GUI's priority is meant for the engine
  takeOverLaunchPriority();

  // 4. configuration
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  readConfiguration(configFileNameFromArguments(arguments));

  // 5. start event
  createStartEvent();

  // 6. GUI reader
  guiReader.setSource(STDIN_FILENO, adapterHooks().guiLine);
  const bool guiReaderRuns = guiReader.start(ThreadPriorityNormal);

  // 7. wait loop; without a GUI reader nothing could ever end it
  bool watchingEngine = false;
  while (guiReaderRuns) {
    const MainWake wake = waitForMainEvent(MainWaitTimeoutMs, !watchingEngine,
                                           [&] { return watchedReaderEnded(watchingEngine); });
    if (wake == MainWake::Timeout) {
      followPriority();
      continue;
    }
    if (wake == MainWake::StartEvent) {
      closeStartEvent();
      if (!engineReader.exists()) break;
      watchingEngine = true;
      ticker.setHandler(runTickHandler);
      ticker.start(TickerIntervalMs, ThreadPriorityNormal);
      continue;
    }
    break;  // a reader ended, or the wait failed
  }

  // 8. GUI reader
  guiReader.stop();

  // 9. engine
  if (startEventExists()) closeStartEvent();
  else if (engineProcess.isRunning() && adapterHooks().stopEngine) adapterHooks().stopEngine();

  // 10. the rest; an engine that has closed its output is ending, and is
  // reaped before the adapter exits, so that it does not outlive it
  const bool engineEnding = engineReader.hasEnded();
  engineReader.stop();
  ticker.stop();
  engineProcess.close(false);
  if (engineEnding) engineProcess.reapReleased(EngineReapWaitMs);
  adapterLog().close();
  return 0;
}
