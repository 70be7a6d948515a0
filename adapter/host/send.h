#pragma once
// Every line leaving the adapter goes through these two, each under its own
// write lock, and is logged while the lock is held (write lock, then log
// lock). A text without a final line feed gets one; several commands
// separated by line feeds go out in one write and one log entry.

#include <string>

// Pauses Delay ms (before taking the lock), then writes to the engine if one
// runs; the text is logged with "S<" either way. Empty text: nothing at all.
void sendToEngine(const std::string& text);
// Writes to the GUI output (the standard output at start-up), logged "C<".
void sendToGui(const std::string& text);

// Where sendToGui writes (standard output by default; tests redirect it).
void setGuiOutput(int fd);
int guiOutput();
