// UCI lines after a fixed handshake (uci, isready with the stand-in engine
// already running, ucinewgame): everything the GUI reader thread does with
// them, from setoption to position and go.
#include <cstdint>
#include <string>

#include "parlex_session.h"
#include "uci/uci_commands.h"

namespace {

constexpr std::size_t MaxLines = 64;

const char* const handshake[] = {"uci", "isready", "ucinewgame"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startAdapterOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::resetAdapter();
  fuzz::ensureStandInEngine();
  for (const char* line : handshake) handleUciLine(line, 0);
  for (std::string line : fuzz::linesOf(data, size, MaxLines)) {
    fuzz::defuseAdapterCommands(line);
    handleUciLine(line, 0);
  }
  fuzz::checkGameRecords();
  return 0;
}
