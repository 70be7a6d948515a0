// ping and pong: an engine with the ping feature answers "ping N" with
// "pong N" once it has handled every command before it, so a pong tells
// that the engine is alive and has caught up (a new hash table made, a
// position set up). The GUI reader waits for pongs; the engine reader
// reports them.
#pragma once

// How long isready waits for the engine's pong while the engine runs. An
// engine making a table of many gigabytes takes seconds; one that never
// answers must not hold the GUI's commands (quit among them) for ever.
inline constexpr int ReadyPongWaitMs = 120000;

// Sends "ping N" with a number not used before and answers N; 0 (nothing
// sent) when no engine runs or it has no ping feature.
int sendPing();
// The same in two steps: the number first (0 when no ping would be sent),
// for a caller that must know it before the commands the ping follows.
int reservePing();
void sendReservedPing(int number);
// The engine reader's "pong N".
void notePong(int number);
// The pong of ping N, or a later one, has come.
bool pongReceived(int number);
// Waits until the pong of ping N comes, the engine's output ends, or the
// time is up; answers whether the pong came.
bool awaitPong(int number, int timeoutMs);
// The ping sent with each move-now of the stop watchdog. While its pong
// comes the engine is alive and answering: its move is waited for, never
// overruled by one of the adapter's choosing.
void sendWatchdogPing();
bool watchdogPingAnswered();
// Ticks an answering engine gets for its move before the next move-now.
inline constexpr int AnsweringEngineWatchdogTicks = 4;

// Forgets every ping (a new engine).
void resetPings();
