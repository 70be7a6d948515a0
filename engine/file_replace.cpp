/*
 * Fills a temporary file through a callback, then renames it over the target or removes it.
 */
#include "file_replace.h"

#include <unistd.h>
#include <string>

bool replaceFile(const char* path, const std::function<bool(std::FILE*)>& write) {
  const std::string temporary = std::string(path) + ReplaceSuffix;
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = write(file);
  // With written tested last, a failed step never skips the later calls, so fclose runs every
  // time.
  written = std::fflush(file) == 0 && std::ferror(file) == 0 && written;
  written = fsync(fileno(file)) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), path) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}
