#pragma once
// A small file class over a POSIX descriptor, used for the configuration
// file, the log and the pre-setup command files. Lines are read byte by byte;
// a line ends at a line feed, a carriage return or the pair of both, so files
// with CR LF, LF or CR-only line ends read alike, and a UTF-8 byte order mark
// at the start of the file is skipped. One line can be pushed back.

#include <cstddef>
#include <string>

class TextFile {
 public:
  enum class Access { Read, Write };  // Write opens for reading and writing
  enum class Disposition {
    OpenExisting,  // fail when missing
    OpenAlways,    // create when missing, keep contents
    CreateAlways,  // create or truncate
  };

  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  bool open(const std::string& name, Access access, bool append, Disposition disposition,
            bool randomAccess = false);
  // Next line without its line end; false at the end of the file when no
  // character was read.
  bool readLine(std::string& out);
  void pushBack(const std::string& line) {
    pushedBack = line;
    hasPushedBack = true;
  }
  bool write(const char* bytes, std::size_t count);
  // Writes the text with every line ending in CR LF (see LogFile).
  bool writeLine(const std::string& text);
  void close();

  bool isOpen() const { return handle >= 0; }
  const std::string& name() const { return fileName; }
  long long position() const { return writePosition; }

 private:
  bool nextByte(char& c);
  void skipByteOrderMark();

  int handle = -1;
  Access accessMode = Access::Read;
  long long writePosition = 0;
  bool randomAccessHint = false;
  std::string fileName;
  std::string pushedBack;
  bool hasPushedBack = false;
  bool atFileStart = false;        // no byte read yet
  bool lastLineEndedAtCr = false;  // a line feed next is that line end's second half
  std::string replay;              // bytes read ahead, served before the file
};

// The CR LF form that writeLine writes: "\r\n" first becomes "\n", then every
// "\n" becomes "\r\n", and a final "\r\n" is added unless the text ends in a
// line feed. An empty text gives one empty line.
std::string toCrLfLines(const std::string& text);
