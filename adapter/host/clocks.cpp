/*
 * Measures an interval as the milliseconds gathered in earlier runs plus, while running, the ticks
 * since startTick. Every reading goes through currentTickSource, so swapping it steers stopwatches
 * and countdowns alike. A countdown subtracts its elapsed time from a limit.
 */
#include "host/clocks.h"

#include <chrono>

namespace {

std::uint32_t systemTickCount() {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TickSource currentTickSource = systemTickCount;

}  // namespace

Stopwatch uptimeClock;

std::uint32_t tickCount() { return currentTickSource(); }

void setTickSource(TickSource source) { currentTickSource = source ? source : systemTickCount; }

// Unsigned 32-bit subtraction is the modulo-2^32 difference.
void Stopwatch::start() {
  accumulatedMs = 0;
  running = true;
  startTick = tickCount();
}

std::uint32_t Stopwatch::stop() {
  if (running) {
    running = false;
    accumulatedMs += tickCount() - startTick;
  }
  return accumulatedMs;
}

std::uint32_t Stopwatch::elapsed() const {
  return running ? accumulatedMs + (tickCount() - startTick) : accumulatedMs;
}

// Unlike start(), this keeps accumulatedMs: 300 ms, a stop, then 200 ms after resuming give 500.
void Stopwatch::resume() {
  startTick = tickCount();
  running = true;
}

void Stopwatch::reset() {
  startTick = 0;
  accumulatedMs = 0;
  running = false;
}

void Stopwatch::setElapsed(std::int64_t ms) {
  accumulatedMs = ms < 0 ? 0 : static_cast<std::uint32_t>(ms);
  if (running) startTick = tickCount();
}

std::uint32_t Countdown::remaining() const {
  const std::uint32_t used = Stopwatch::elapsed();
  // Past the limit the unsigned difference would wrap to a huge value, so the answer is 0.
  return limitMs > used ? limitMs - used : 0;
}

void Countdown::reset() {
  Stopwatch::reset();
  limitMs = 0;
}

void Countdown::arm(std::int64_t ms) {
  if (ms < 0) ms = 0;
  if (running) start();
  else reset();
  // Stored last, because reset() also clears the limit.
  limitMs = static_cast<std::uint32_t>(ms);
}
