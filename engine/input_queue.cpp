#include "input_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <utility>

// Never destroyed: the detached reader may still store a byte or wake the
// main thread while exit() (quit, a broken tablebase file) runs the
// destructors of the program's objects.
InputQueue& inputQueue = *new InputQueue;

namespace {

// A burst that fits the ring comes in one read, and its lines together.
constexpr int ReadChunkBytes = InputRingSize;
constexpr auto ShutdownWait = std::chrono::milliseconds(1000);

bool readerStarted = false;
// Written by ShutdownInput to wake the reader out of its poll: the POSIX
// stand-in for pushing a key event into a console.
int wakePipe[2] = {-1, -1};
// The reader's end, never destroyed for the same reason as the queue.
struct ReaderEnd {
  std::mutex lock;
  std::condition_variable signal;
  bool finished = false;
};
ReaderEnd& readerEnd = *new ReaderEnd;

bool queueClosed(const InputQueue& queue) { return queue.pendingLines.load() == InputQueueClosed; }

void RunInput() {
  char chunk[ReadChunkBytes];
  bool open = true;
  while (open && !queueClosed(inputQueue)) {
    pollfd fds[2] = {{0, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;  // shutdown
    if (fds[0].revents == 0) continue;
    ssize_t got = read(0, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      // End of input (or a broken descriptor): deliver what is there
      // and let the main thread end the program as on quit.
      markEndOfInput(inputQueue);
      break;
    }
    open = storeInputBytes(inputQueue, chunk, static_cast<int>(got));
  }
  std::lock_guard<std::mutex> guard(readerEnd.lock);
  readerEnd.finished = true;
  readerEnd.signal.notify_all();
}

// Stores one byte at the write position; the caller holds the lock and has
// made sure there is room.
void putByte(InputQueue& queue, char byte) {
  queue.ring[queue.writePos] = byte;
  queue.writePos = (queue.writePos + 1) % InputRingSize;
  ++queue.usedBytes;
}

// Ends the line being received; it is not counted yet.
void closeLine(InputQueue& queue) {
  putByte(queue, '\0');
  queue.partialLength = 0;
  queue.cutting = false;
}

// Counts `lines` closed lines as pending; the caller holds the lock and
// wakes the main thread after releasing it.
void publishLines(InputQueue& queue, int lines) {
  if (lines > 0 && !queueClosed(queue)) queue.pendingLines.fetch_add(lines);
}

void endLine(InputQueue& queue) {
  closeLine(queue);
  publishLines(queue, 1);
}

}  // namespace

bool storeInputBytes(InputQueue& queue, const char* bytes, int count) {
  int closed = 0;  // lines of this read not yet counted
  {
    std::unique_lock<std::mutex> guard(queue.lock);
    for (int i = 0; i < count; ++i) {
      const char byte = bytes[i];
      // A NUL would end the stored line early and split it; it carries nothing.
      if (byte == '\0') continue;
      if (byte != '\n' && queue.partialLength >= InputLineMax) {
        queue.cutting = true;  // over-long: keep the first InputLineMax characters
        continue;
      }
      if (queue.usedBytes >= InputRingSize) {
        // A line of at most InputLineMax characters plus its NUL fits
        // into an empty ring, so once the lines stored are counted at
        // least one whole line is pending while we wait here.
        publishLines(queue, std::exchange(closed, 0));
        queue.lineArrived.notify_all();
        queue.spaceFreed.wait(guard, [&] { return queue.usedBytes < InputRingSize || queueClosed(queue); });
      }
      if (queueClosed(queue)) return false;
      if (byte == '\n') {
        closeLine(queue);
        ++closed;
      } else {
        putByte(queue, byte);
        ++queue.partialLength;
      }
    }
    publishLines(queue, closed);
  }
  if (closed > 0) queue.lineArrived.notify_all();
  return true;
}

bool storeInputByte(InputQueue& queue, char byte) { return storeInputBytes(queue, &byte, 1); }

void finishPartialLine(InputQueue& queue) {
  std::unique_lock<std::mutex> guard(queue.lock);
  if (queue.partialLength == 0 && !queue.cutting) return;
  queue.spaceFreed.wait(guard, [&] { return queue.usedBytes < InputRingSize || queueClosed(queue); });
  if (!queueClosed(queue)) endLine(queue);
  guard.unlock();
  queue.lineArrived.notify_all();
}

bool takeInputLine(InputQueue& queue, char* line) {
  if (queue.pendingLines.load() <= 0) return false;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    int n = 0;
    while (queue.ring[queue.readPos] != '\0') {
      line[n++] = queue.ring[queue.readPos];
      queue.readPos = (queue.readPos + 1) % InputRingSize;
    }
    line[n] = '\0';
    queue.readPos = (queue.readPos + 1) % InputRingSize;
    queue.usedBytes -= n + 1;
    queue.pendingLines.fetch_sub(1);
  }
  queue.spaceFreed.notify_one();
  return true;
}

void markEndOfInput(InputQueue& queue) {
  finishPartialLine(queue);
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.endOfInput.store(true);
  }
  queue.lineArrived.notify_all();
}

void awaitInputLine(InputQueue& queue, int milliseconds) {
  std::unique_lock<std::mutex> guard(queue.lock);
  queue.lineArrived.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [&] { return queue.pendingLines.load() != 0 || queue.endOfInput.load(); });
}

bool inputStarted() { return readerStarted; }

void InitInput() {
  if (readerStarted) return;
  {
    std::lock_guard<std::mutex> guard(inputQueue.lock);
    inputQueue.writePos = inputQueue.readPos = inputQueue.usedBytes = 0;
    inputQueue.partialLength = 0;
    inputQueue.cutting = false;
    inputQueue.pendingLines.store(0);
  }
  if (pipe(wakePipe) != 0) wakePipe[0] = wakePipe[1] = -1;
  {
    std::lock_guard<std::mutex> guard(readerEnd.lock);
    readerEnd.finished = false;
  }
  readerStarted = true;
  // Detached: the engine may also end through exit() with the reader still
  // blocked in its read (a broken tablebase file found by tbpath), and a
  // thread still joinable at exit aborts the program instead.
  std::thread(RunInput).detach();
}

void ShutdownInput() {
  if (!readerStarted) return;
  {
    std::lock_guard<std::mutex> guard(inputQueue.lock);
    inputQueue.pendingLines.store(InputQueueClosed);
  }
  inputQueue.spaceFreed.notify_all();
  inputQueue.lineArrived.notify_all();
  if (wakePipe[1] >= 0) {
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &wake, 1);
  }
  // A reader that does not finish in time is left behind: the process ends anyway.
  std::unique_lock<std::mutex> guard(readerEnd.lock);
  readerEnd.signal.wait_for(guard, ShutdownWait, [] { return readerEnd.finished; });
  readerStarted = false;
}
