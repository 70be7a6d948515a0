// Interpreter lines (parseOption) after a fixed short game. No search runs:
// the commands only change the game, the flags and the time control, which
// the main loop would act on.
#include <cstdint>
#include <string>

#include "engine_session.h"

namespace {

constexpr std::size_t MaxLines = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startEngineOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::playFixedGame();
  for (std::string line : fuzz::linesOf(data, size, MaxLines)) {
    fuzz::defuseEngineCommands(line);
    parseOption(line.c_str());
  }
  fuzz::checkGameRecord();
  return 0;
}
