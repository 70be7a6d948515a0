#pragma once
// What the main routine waits for: the start event (signalled by the engine
// start, or by a failed start / quit before any engine), the end of a watched
// reader thread, a failure of the wait itself, or its time-out.

#include <functional>

// Creates the start event (not signalled).
void createStartEvent();
// Signals the start event if it still exists; answers whether it existed.
bool signalStartEvent();
bool startEventExists();
void closeStartEvent();
// Makes the main routine's current or next wait fail, so that it leaves its loop.
void failMainWait();
// Called by a reader thread when it ends.
void notifyThreadEnded();

enum class MainWake { StartEvent, ThreadEnded, Timeout, Failed };

// Answers whether a watched thread has ended (watchedReaderEnded,
// host/reader_threads.h); asked under the event lock at every wake-up.
using ThreadEndTest = std::function<bool()>;

// Waits up to timeoutMs. With watchStartEvent the start event wakes the
// wait; a watched thread's end wakes it as well.
MainWake waitForMainEvent(int timeoutMs, bool watchStartEvent, const ThreadEndTest& threadEnded);
