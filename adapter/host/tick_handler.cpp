#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/reader_threads.h"
#include "host/send.h"

void runTickHandler()
{
    // 1. status request while analysing
    if (statusPollMode == 2) sendToEngine(".");
    // 2. stop watchdog: an engine that has not answered a stop in time is
    // overruled and reset
    if (stopWatchdog != 0) {
        if (stopWatchdog == 1) {
            if (adapterHooks().emitBestMove) adapterHooks().emitBestMove();
            sendToEngine("new");
        }
        --stopWatchdog;
    }
}
