// In-process fixture for the translation handlers: the engine is /bin/cat,
// so every command the adapter sends comes straight back and can be read
// in order; the GUI output goes to a pipe. Each test starts from the
// adapter's start-up state.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "board/position_transfer.h"
#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/send.h"
#include "uci/go.h"
#include "uci/uci_commands.h"
#include "xboard/engine_output.h"
#include "xboard/features.h"

class TranslationTest : public ::testing::Test {
 protected:
  static constexpr const char* EndMarker = "#end-of-commands";
  static constexpr int ReadTimeoutMs = 3000;

  void SetUp() override {
    // joined as the program's main joins them
    installUciFrontEnd(adapterHooks());
    adapterConfig.reset();
    resetGameRecords();
    resetNegotiatedFeatures();
    clearEngineMoveRecords();
    resetGoState();
    searchState = SearchIdle;
    bestmoveSent = true;
    statusPollMode = 0;
    stopWatchdog = 0;
    int gui[2];
    ASSERT_EQ(::pipe(gui), 0);
    guiRead = gui[0];
    guiWrite = gui[1];
    savedGuiOutput = guiOutput();
    setGuiOutput(guiWrite);
    ASSERT_GT(engineProcess.spawn("/bin/cat"), 0);
  }

  void TearDown() override {
    if (engineProcess.isRunning()) {
      ::kill(engineProcess.processId(), SIGKILL);
      engineProcess.close(true);
    }
    setGuiOutput(savedGuiOutput);
    ::close(guiRead);
    ::close(guiWrite);
  }

  // Everything sent to the engine since the last call.
  std::vector<std::string> engineCommands() {
    sendToEngine(EndMarker);
    return readUntilMarker(engineProcess.fromEngine(), engineBuffer);
  }
  // Everything sent to the GUI since the last call.
  std::vector<std::string> guiLines() {
    sendToGui(EndMarker);
    return readUntilMarker(guiRead, guiBuffer);
  }

  void position(const std::string& line) { handlePosition(line); }
  // A fresh start inside a test (one case of a table).
  void restart() {
    TearDown();
    SetUp();
  }

 private:
  std::vector<std::string> readUntilMarker(int fd, std::string& buffer) {
    std::vector<std::string> lines;
    for (;;) {
      size_t end;
      while ((end = buffer.find('\n')) != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (line == EndMarker) return lines;
        lines.push_back(line);
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, ReadTimeoutMs) <= 0) {
        ADD_FAILURE() << "no end marker";
        return lines;
      }
      char chunk[4096];
      ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return lines;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }

  int guiRead = -1;
  int guiWrite = -1;
  int savedGuiOutput = 1;
  std::string engineBuffer;
  std::string guiBuffer;
};

using Lines = std::vector<std::string>;
