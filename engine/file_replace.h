#pragma once
// Files written whole: the learn file, the exported book and the table
// files. The new contents go to a temporary file beside the old one
// (NAME.new), which is renamed over NAME only once every byte is written and
// on the disk. A failure on the way (a full disk, a file-size limit, which
// the programs ignore as a signal) leaves the old file as it was, and the
// temporary file is removed: no partial file ever stands under NAME.
#include <cstdio>
#include <functional>

inline constexpr const char* ReplaceSuffix = ".new";

// Writes the file through `write`, which answers false on a failure of its
// own; a short write it did not notice is found all the same. False when
// anything failed.
bool replaceFile(const char* path, const std::function<bool(std::FILE*)>& write);
