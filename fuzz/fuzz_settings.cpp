// The settings file: the input as dw-<version>.ini, read by ReadIniFile
// after a fixed short game.
#include <cstdint>
#include <string>

#include "engine_session.h"
#include "settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startEngineOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::defuseEngineCommands(text);
  fuzz::writeFile(fuzz::scratchFile(settingsFileName()), reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size());
  fuzz::playFixedGame();
  ReadIniFile(settingsFileName());
  fuzz::checkGameRecord();
  return 0;
}
