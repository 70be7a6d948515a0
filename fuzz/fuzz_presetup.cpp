// A pre-setup file: the input as the file a combo option of the
// configuration names, read when the GUI chooses it; its commands go to the
// running engine.
#include <cstdint>
#include <cstring>

#include "parlex_session.h"
#include "uci/options.h"

namespace {

const char* const configuration =
    "[EXTRAS]\n"
    "Openings=<readfile> %s|combo|lines|lines|other\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startAdapterOnce();
  fuzz::ensureStandInEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::resetAdapter();
  fuzz::writeFile(fuzz::scratchFile(DefaultConfigFileName),
                  reinterpret_cast<const std::uint8_t*>(configuration), std::strlen(configuration));
  if (!readConfigFile(DefaultConfigFileName)) std::abort();
  fuzz::writeFile(fuzz::scratchFile("lines.txt"), data, size);
  handleSetOption("setoption name Openings value lines");
  return 0;
}
