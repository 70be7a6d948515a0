#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/reader_threads.h"
#include "host/send.h"

void runTickHandler() {
  // 1. status request while analysing
  if (statusPollMode == 2) sendToEngine(".");
  // 2. stop watchdog: an engine that has not answered a stop in time is
  // overruled and reset. The engine reader clears the count when the move
  // comes, at any moment, so only the value read here is counted down.
  int ticks = stopWatchdog;
  if (ticks > 0) {
    if (ticks == 1 && adapterHooks().overruleStalledSearch) adapterHooks().overruleStalledSearch();
    stopWatchdog.compare_exchange_strong(ticks, ticks - 1);
  }
}
