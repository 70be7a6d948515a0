#include "host/send.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "host/adapter_config.h"
#include "host/engine_process.h"
#include "host/log_file.h"

namespace {

std::mutex engineWriteLock;
std::mutex guiWriteLock;
// Captured before anything could redirect the standard handles.
int captureStandardOutput() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 ? fd : STDOUT_FILENO;
}

int guiOutputFd = captureStandardOutput();

std::string withLineEnd(const std::string& text) { return text.back() == '\n' ? text : text + "\n"; }

// The GUI may hand us an output that is non-blocking; a full pipe then
// waits as a blocking one would, instead of losing the rest of the line.
void writeAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{fd, POLLOUT, 0};
      if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return;
      continue;
    }
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void setGuiOutput(int fd) { guiOutputFd = fd; }
int guiOutput() { return guiOutputFd; }

void sendToEngine(const std::string& text) {
  if (text.empty()) return;
  const int delay = effectiveDelay();
  if (delay != 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  std::lock_guard<std::mutex> guard(engineWriteLock);
  const std::string line = withLineEnd(text);
  engineProcess.writeAll(line);
  logLine(line, TagToEngine);
}

void sendToGui(const std::string& text) {
  if (text.empty()) return;
  std::lock_guard<std::mutex> guard(guiWriteLock);
  const std::string line = withLineEnd(text);
  writeAllTo(guiOutputFd, line);
  logLine(line, TagToGui);
}
