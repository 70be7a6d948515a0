#include "host/text_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

TextFile::~TextFile() { close(); }

bool TextFile::open(const std::string& name, Access access, bool append, Disposition disposition,
                    bool randomAccess) {
  close();
  fileName = name;
  accessMode = access;
  randomAccessHint = randomAccess;
  if (name.empty()) return false;

  // Non-blocking only for the open itself: a FIFO that nobody writes
  // would hold the open for ever; it reads as an empty file instead.
  int flags = (access == Access::Write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  if (access == Access::Write) {
    if (disposition == Disposition::OpenAlways) flags |= O_CREAT;
    if (disposition == Disposition::CreateAlways) flags |= O_CREAT | O_TRUNC;
  }
  do {
    handle = ::open(name.c_str(), flags, 0644);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return false;
  ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
  // A directory opens for reading on Linux but is no file to read.
  struct stat info;
  if (::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(handle);
    handle = -1;
    return false;
  }
  // A file is written by one writer at a time (others may read it): two
  // adapters logging into one Parlex.log, each writing at its own
  // position, overwrote each other's entries.
  if (access == Access::Write && ::flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(handle);
    handle = -1;
    return false;
  }

  ::posix_fadvise(handle, 0, 0, randomAccess ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
  writePosition = 0;
  atFileStart = !append;
  if (append) {
    const off_t end = ::lseek(handle, 0, SEEK_END);
    if (end >= 0) writePosition = end;
  }
  return true;
}

bool TextFile::nextByte(char& c) {
  if (!replay.empty()) {
    c = replay.front();
    replay.erase(0, 1);
    return true;
  }
  for (;;) {
    const ssize_t n = ::read(handle, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

// Editors on some systems start UTF-8 files with EF BB BF; left in, it would
// hide the first line (a section header, a command) behind three bytes.
void TextFile::skipByteOrderMark() {
  static constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
  atFileStart = false;
  std::string head;
  char c;
  while (head.size() < 3 && nextByte(c)) {
    head += c;
    if (head.back() != ByteOrderMark[head.size() - 1]) break;
  }
  if (head != ByteOrderMark) replay = head;
}

bool TextFile::readLine(std::string& out) {
  out.clear();
  if (hasPushedBack) {
    out = pushedBack;
    pushedBack.clear();
    hasPushedBack = false;
    return true;
  }
  if (handle < 0) return false;
  if (atFileStart) skipByteOrderMark();
  bool readSome = false;
  char c;
  while (nextByte(c)) {
    const bool secondHalfOfCrLf = c == '\n' && lastLineEndedAtCr;
    lastLineEndedAtCr = false;
    if (secondHalfOfCrLf) continue;
    readSome = true;
    if (c == '\r') {
      lastLineEndedAtCr = true;
      return true;
    }
    if (c == '\n') return true;
    out += c;
  }
  return readSome;
}

bool TextFile::write(const char* bytes, std::size_t count) {
  if (handle < 0) return false;
  if (::lseek(handle, 0, SEEK_CUR) != writePosition) {
    if (::lseek(handle, writePosition, SEEK_SET) < 0) return false;
  }
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  writePosition += static_cast<long long>(done);
  return done == count;
}

std::string toCrLfLines(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  std::string out;
  out.reserve(plain.size() + 8);
  for (char c : plain) {
    if (c == '\n') out += '\r';
    out += c;
  }
  if (out.empty() || out.back() != '\n') out += "\r\n";
  return out;
}

bool TextFile::writeLine(const std::string& text) {
  const std::string lines = toCrLfLines(text);
  return write(lines.data(), lines.size());
}

void TextFile::close() {
  if (handle >= 0) ::close(handle);
  handle = -1;
  writePosition = 0;
  pushedBack.clear();
  hasPushedBack = false;
  atFileStart = false;
  lastLineEndedAtCr = false;
  replay.clear();
}
