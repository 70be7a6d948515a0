// Engine output lines (feature, thinking and status lines, moves, hints,
// results, option=) while the engine thinks on a fixed game. The first byte
// of the input chooses how the GUI's go asked for that thought; a line
// beginning with "<" is a GUI line instead, so that the engine's answers
// can cross the GUI's stop, position and go. Afterwards both game records
// must still replay.
#include <cstdint>
#include <string>

#include "parlex_session.h"
#include "uci/uci_commands.h"

namespace {

constexpr std::size_t MaxLines = 64;

const char* const goLines[] = {
    "go wtime 60000 btime 60000 winc 1000 binc 1000",
    "go infinite",
    "go ponder wtime 30000 btime 30000 movestogo 20",
    "go depth 6",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startAdapterOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::resetAdapter();
  fuzz::ensureStandInEngine();
  handleUciLine("uci", 0);
  handleUciLine("isready", 0);
  handleUciLine("position startpos moves e2e4 e7e5 g1f3", 0);
  const std::size_t choice = size > 0 ? data[0] % std::size(goLines) : 0;
  handleUciLine(goLines[choice], 0);
  if (size > 0) {
    ++data;
    --size;
  }
  for (std::string line : fuzz::linesOf(data, size, MaxLines)) {
    if (!line.empty() && line[0] == '<') {
      line.erase(0, 1);
      fuzz::defuseAdapterCommands(line);
      handleUciLine(line, 0);
    } else {
      handleEngineLine(line);
    }
  }
  fuzz::checkGameRecords();
  return 0;
}
