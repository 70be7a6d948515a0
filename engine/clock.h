#pragma once
// Time keeping: the process clock, the time control record and the time
// budget of one move. Owned by the interpreter (level/st/sd/time/otim) and
// the root search (budget); read by the time test that the search makes
// where it polls input.

struct TimeControl {
  int clockMs[2] = {960000, 960000};  // remaining time of white and black
  int msPerMove = 0;                  // st, kept in milliseconds (a GUI may send 0.5); 0 when not used
  int fixedDepth = 0;                 // sd, in plies; 0 when not used
  int incrementMs = 0;                // level increment
  int baseMs = 960000;                // level base time
  int movesPerControl = 64;           // level moves; 0 is stored as 64
  int ratingDiff = 0;                 // own rating minus the opponent's
  int storeTill = 0;                  // learning horizon, a gamePly (book)
};

extern TimeControl timeControl;

// When the current move began (set by every game move, take-back, go and
// analyze); the time budget runs from here.
extern double moveStartMs;
// Milliseconds the running search may take, counted from moveStartMs.
extern double timeBudgetMs;

// No-limit budgets: analysis and fixed depth, and pondering.
constexpr double UnlimitedBudgetMs = 100000000000.0;
constexpr double PonderBudgetMs = 100000000.0;

// Clock
int getSysMilliSecs();  // milliseconds since the process started
void setLastMoveNow();  // moveStartMs = now

// Time test of the running search, made by the main thread where the search
// polls: sets stopSearch once the clock minus moveStartMs reaches
// timeBudgetMs. It counts only while armed: the root search arms it once it
// has a move to play (so that a spent budget still leaves the first
// iteration its answer) and disarms it when it returns; ponder arms it with
// its own budget.
void armMoveTime(bool armed);
void checkMoveTime();

// Time control
void setDefaultTimeControl();
void setLevel(int msPerMove, int fixedDepth, int movesPerControl, int incrementMs, int baseMs);
void setTime(int color, int ms);

// What the reply needs after the search has stopped: the poll that sees
// the time up, the statistics and the move line through the pipe, and the
// GUI reading it. The engine's part is under a millisecond (bench-latency);
// a tournament manager on the same two cores saw moves of st 1 with a
// budget 5 ms short of the second arrive after up to 1000 ms.
// Every budget ends this much before the time it may not pass.
constexpr int ReplyReserveMs = 10;

// Budget of a move for the engine playing `color` under `control`. Never
// more than moveTimeLimitMs, whatever the level: a fixed time per move
// gives its time less the reserve, a clock without a level (st 0) a share
// of the clock, a level the control formula; fixed depth and analysis have
// no limit.
double computeTimeBudget(const TimeControl& control, int color, bool analyzing);
// The longest a move of `color` may take: its clock less the reply reserve
// (0 when nothing is left).
double moveTimeLimitMs(const TimeControl& control, int color);
