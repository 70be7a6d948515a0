#pragma once
// The search state shared by the UCI front end, the engine-output handler
// and the ticker. Written without a lock by the handler threads; atomics so
// that every thread sees whole values.

#include <atomic>

// 0 idle, 1 engine thinking on its move, 2 engine thinking by itself, 3 analysing.
enum SearchStateValue { SearchIdle = 0, SearchOwnMove = 1, SearchByItself = 2, SearchAnalysing = 3 };

inline std::atomic<int> searchState{SearchIdle};
// The adapter has put the engine into analysis (analyze sent) and not yet
// taken it out: only then may it send exit, which a game-playing engine
// need not understand.
inline std::atomic<bool> engineAnalysing{false};
// A bestmove has gone out since the last go; engine output is then ignored.
inline std::atomic<bool> bestmoveSent{true};
// 1: start polling with "." after the first thinking line; 2: polling (ticker).
inline std::atomic<int> statusPollMode{0};
// Ticks left before the adapter answers a stopped search itself.
inline std::atomic<int> stopWatchdog{0};
// False while the engine is being started or stopped.
inline std::atomic<bool> priorityFollowEnabled{true};
