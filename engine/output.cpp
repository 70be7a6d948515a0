/*
 * Formats text to stdout and gives every report hook an empty default, so calls need no null test.
 */
#include "output.h"

#include <cstdarg>
#include <cstdio>

namespace {

void noThinkingLine(const ThinkingLine&) {}
void noFailHighLine(const FailHighLine&) {}
void noStatistics(const SearchStatistics&) {}
void noStatus(const SearchStatus&) {}

}  // namespace

SearchReports searchReports = {noThinkingLine, noFailHighLine, noStatistics, noStatus};

void output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // Stdout into a pipe is normally block-buffered, so unflushed lines could wait.
  std::fflush(stdout);
}
