// What the two probing libraries (Gaviota's and the Syzygy one) share: the
// directory lists of `egtpath`, and the check of their table files in a
// child process.
//
// Both libraries trust their files: a damaged one (a truncated download,
// another file under a table's name) makes them read outside their
// buffers, and the engine would die on a probe in the middle of a game. So
// before the tables are used a child process probes positions of every
// table file found; if the child dies, the tables are refused. Damage in a
// block the sample does not reach goes unnoticed.
#pragma once

#include <functional>
#include <string>
#include <vector>

// "dir1;dir2:dir3" as directories, without surrounding blanks; empty parts
// are dropped.
std::vector<std::string> splitTablePaths(const std::string& text);

// Runs `sample` in a child process. The sampler calls `checking(file)`
// before it probes the positions of each file. Answers the file the child
// failed on (died, or, with `outputIsFailure`, printed a line of its own:
// the Syzygy library reports a broken file that way and goes on), or an
// empty text when the sample passed (or the child could not be started).
using TableSampler = std::function<void(const std::function<void(const std::string&)>& checking)>;
std::string damagedTableFile(const TableSampler& sample, bool outputIsFailure);
