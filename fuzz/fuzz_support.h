// Shared pieces of the fuzz targets: a scratch directory per process (every
// file a parser reads or writes lives there, never in the source tree or the
// caller's directory), quiet output, and the splitting of an input into
// lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

// The process's scratch directory, made on first use, made the current
// directory, and removed at exit.
inline const std::string& scratchDirectory() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dw-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    if (::chdir(pattern.c_str()) != 0) std::abort();
    return pattern;
  }();
  static const bool removeAtExit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratchDirectory(), ignored);
    });
    return true;
  }();
  (void)removeAtExit;
  return path;
}

inline std::string scratchFile(const std::string& name) { return scratchDirectory() + "/" + name; }

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) std::abort();
}

// Standard output goes nowhere: the programs print a lot, libFuzzer reports
// on standard error.
inline void silenceStandardOutput() {
  int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull < 0 || ::dup2(devNull, 1) < 0) std::abort();
  ::close(devNull);
}

// The input cut at line feeds; each line is NUL-free (a NUL ends it, as it
// ends a C string in the parser), at most maxLines of them.
inline std::vector<std::string> linesOf(const std::uint8_t* data, std::size_t size, std::size_t maxLines) {
  std::vector<std::string> lines;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty() && lines.size() < maxLines) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    lines.emplace_back(line.substr(0, line.find('\0')));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Replaces every occurrence of word by the same text with its first letter
// upper-cased, so that a command the fuzzer must not run (one that ends the
// process, say) is read as an unknown word instead.
inline void defuseWord(std::string& text, const char* word) {
  const std::size_t length = std::strlen(word);
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + length))
    text[at] = static_cast<char>(text[at] - 'a' + 'A');
}

}  // namespace fuzz
