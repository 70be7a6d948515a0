#pragma once
// Millisecond clocks on a 32-bit monotonic tick count. Every interval is
// taken modulo 2^32, so an interval spanning the wrap of the counter still
// measures its true length.

#include <cstdint>

// The tick source: milliseconds of a monotonic clock, truncated to 32 bits.
std::uint32_t tickCount();

// Tests replace the tick source to step time by hand; nullptr restores the
// system clock.
using TickSource = std::uint32_t (*)();
void setTickSource(TickSource source);

class Stopwatch {
 public:
  virtual ~Stopwatch() = default;
  virtual void start();
  virtual std::uint32_t stop();
  virtual std::uint32_t elapsed() const;
  virtual void resume();
  virtual void reset();
  virtual void setElapsed(std::int64_t ms);

  bool isRunning() const { return running; }

 protected:
  std::uint32_t startTick = 0;
  std::uint32_t accumulatedMs = 0;
  bool running = false;
};

// A stopwatch with a limit that answers the time left.
class Countdown : public Stopwatch {
 public:
  using Stopwatch::elapsed;
  std::uint32_t remaining() const;
  void reset() override;
  // ms below 0 counts as 0; a running countdown restarts, a stopped one
  // stays stopped with its whole limit left.
  void arm(std::int64_t ms);

  std::uint32_t limit() const { return limitMs; }

 private:
  std::uint32_t limitMs = 0;
};

// Started first thing in the main routine; every log entry's time comes from it.
extern Stopwatch uptimeClock;
