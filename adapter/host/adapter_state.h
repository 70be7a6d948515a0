#pragma once
// The search state shared by the UCI front end, the engine-output handler
// and the ticker, and the features the engine negotiated. Written without a
// lock by the handler threads; atomics so that every thread sees whole
// values.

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

// Negotiated features: written by the engine reader thread while the start
// sequence waits (xboard/features.h), read by every translation unit.
inline std::atomic<bool> engineUsesSan{false};         // feature san
inline std::atomic<bool> engineWantsColors{true};      // feature colors
inline std::atomic<bool> engineWantsTime{true};        // feature time
inline std::atomic<bool> engineWantsUsermove{false};   // feature usermove
inline std::atomic<bool> featureDonePending{false};    // feature done=0 seen, done=1 not yet
inline std::atomic<bool> featureDoneAnnounced{false};  // feature done=1 seen since the handshake began
inline std::atomic<bool> engineReadsGaviota{false};    // feature egt names gaviota
inline std::atomic<bool> engineReadsSyzygy{false};     // feature egt names syzygy
inline std::atomic<bool> engineAnswersPing{false};     // feature ping: ping N is answered by pong N
// feature smp: it takes cores N.
inline std::atomic<bool> engineSearchesOnCores{false};
// feature memory: it takes memory N, which it gets when no HashCommand is set.
inline std::atomic<bool> engineTakesMemory{false};
