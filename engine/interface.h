#pragma once
// The engine's side of the xboard protocol: the one print routine, the poll
// of the input queue, and the command interpreter.

// Output
// Formatted text to standard output, flushed at once so that it reaches the
// GUI whole.
void output(const char* format, ...) __attribute__((format(printf, 1, 2)));
