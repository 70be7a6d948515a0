#include "clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "game_flags.h"

TimeControl timeControl;
double moveStartMs = 0;
double timeBudgetMs = 0;

namespace {

constexpr int DefaultBaseMs = 960000;
constexpr int DefaultMovesPerControl = 64;
// Budget formula: a control is spread over its moves plus this reserve.
constexpr int64_t ReserveMoves = 5;
// Emergency budget: this fraction of the remaining clock.
constexpr int64_t EmergencyDivisor = 32;
// No move takes more than this fraction of the clock left.
constexpr int64_t ClockShareDivisor = 2;
// A clock without a control to spread it over (st 0 leaves no base, no
// increment and no moves): this fraction of it per move, the clock being
// given anew before each move as a tournament manager does.
constexpr int64_t ClockOnlyDivisor = 8;

const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

bool moveTimeArmed = false;

}  // namespace

int getSysMilliSecs() {
  auto elapsed = std::chrono::steady_clock::now() - processStart;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void setLastMoveNow() { moveStartMs = getSysMilliSecs(); }

void armMoveTime(bool armed) { moveTimeArmed = armed; }

void checkMoveTime() {
  if (moveTimeArmed && getSysMilliSecs() - moveStartMs >= timeBudgetMs) stopThought();
}

void setDefaultTimeControl() {
  setLevel(0, 0, DefaultMovesPerControl, 0, DefaultBaseMs);
  timeControl.clockMs[0] = DefaultBaseMs;
  timeControl.clockMs[1] = DefaultBaseMs;
}

void setLevel(int msPerMove, int fixedDepth, int movesPerControl, int incrementMs, int baseMs) {
  timeControl.msPerMove = msPerMove;
  timeControl.fixedDepth = fixedDepth;
  timeControl.movesPerControl = movesPerControl == 0 ? DefaultMovesPerControl : movesPerControl;
  timeControl.incrementMs = incrementMs;
  timeControl.baseMs = baseMs;
}

void setTime(int color, int ms) { timeControl.clockMs[color & 1] = ms; }

double moveTimeLimitMs(const TimeControl& control, int color) {
  const int64_t left = static_cast<int64_t>(control.clockMs[color & 1]) - ReplyReserveMs;
  return static_cast<double>(left > 0 ? left : 0);
}

double computeTimeBudget(const TimeControl& control, int color, bool analyzing) {
  if (control.fixedDepth != 0 || analyzing) return UnlimitedBudgetMs;
  const double limit = moveTimeLimitMs(control, color);
  // st is a limit: the reply must be out by then.
  if (control.msPerMove != 0) return std::clamp<double>(control.msPerMove - ReplyReserveMs, 0, limit);
  // 64-bit arithmetic: the GUI may send any clock or level values.
  const int64_t v = control.clockMs[color & 1];
  const int64_t inc = control.incrementMs;
  if (control.baseMs == 0 && inc == 0)
    return std::min<double>(static_cast<double>(v / ClockOnlyDivisor), limit);
  int64_t moves = static_cast<int64_t>(control.movesPerControl) + ReserveMoves;
  if (moves <= 0) moves = 1;  // a negative moves-per-control must not divide by zero
  int64_t b = control.baseMs / moves + inc / 2;
  if ((16 * b > v + 8 * inc && control.movesPerControl == DefaultMovesPerControl) || 4 * b > v + 8 * inc)
    b = v / EmergencyDivisor + inc / 4;
  // The increment counts as time to come, but it is paid only after the
  // move: with an increment near the clock the formula gives more than
  // the clock holds.
  if (b > v / ClockShareDivisor) b = v / ClockShareDivisor;
  return std::clamp<double>(static_cast<double>(b), 0, limit);
}
