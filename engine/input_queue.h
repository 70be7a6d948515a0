#pragma once
// The input reader: a thread that reads standard input and stores whole
// lines in a 512-byte ring, and the main thread's side that takes them out.
//
// The ring holds each line with its newline replaced by a NUL. The writer
// never overwrites unread bytes: when the ring is full it waits until the
// main thread has taken a line. A line is cut at InputLineMax characters
// (the interpreter's buffer) so that one line always fits and is never
// split into two commands. The count of pending lines is atomic so that the
// search can test it without the lock; the lock guards the bytes and the
// positions.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

constexpr int InputRingSize = 512;
constexpr int InputLineMax = InputRingSize - 1;  // characters, without the NUL
constexpr int InputQueueClosed = -1;

struct InputQueue {
  char ring[InputRingSize] = {};
  int writePos = 0;                     // next byte of the reader thread
  int readPos = 0;                      // start of the oldest unread line
  int usedBytes = 0;                    // bytes stored and not yet taken
  int partialLength = 0;                // characters of the line being received
  bool cutting = false;                 // the line being received is over-long: drop the rest
  std::atomic<int> pendingLines{0};     // complete lines stored; -1 once closed
  std::atomic<bool> endOfInput{false};  // the reader met end of input
  std::mutex lock;
  std::condition_variable spaceFreed;
  std::condition_variable lineArrived;  // a line was stored, or the input ended or closed
};

// Ring operations (lock taken inside); used by the reader thread and tests.
// Stores one received byte; waits while the ring is full. Returns false when
// the queue was closed meanwhile.
bool storeInputByte(InputQueue& queue, char byte);
// Stores the bytes of one read. Its lines are counted together, when all
// are stored (or when the ring is full), so that the main thread takes
// lines that arrived together in one poll, before any search starts.
bool storeInputBytes(InputQueue& queue, const char* bytes, int count);
// Ends the line being received (at end of input) if it has characters.
void finishPartialLine(InputQueue& queue);
// At end of input: delivers the unfinished line and marks the end.
void markEndOfInput(InputQueue& queue);
// Copies the oldest complete line into `line` (room for InputRingSize
// bytes, NUL-terminated). Returns false when no line is pending.
bool takeInputLine(InputQueue& queue, char* line);
// Waits until a line is pending, the input has ended or the queue is
// closed, or at most `milliseconds`: the idle poll wakes as soon as a
// command arrives.
void awaitInputLine(InputQueue& queue, int milliseconds);

// The program's reader thread on standard input.
extern InputQueue& inputQueue;
bool inputStarted();
void InitInput();      // starts the reader thread
void ShutdownInput();  // closes the queue and waits (at most a second) for the reader
