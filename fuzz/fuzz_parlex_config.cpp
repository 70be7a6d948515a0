// The adapter's configuration file: the input as Parlex.eng, read by
// readConfigFile with its [OPTIONS] lines going through setoption and its
// [EXTRAS] lines defining engine options, then the option list of the uci
// handshake written from what it set.
#include <cstdint>

#include "parlex_session.h"
#include "uci/options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startAdapterOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::resetAdapter();
  fuzz::writeFile(fuzz::scratchFile(DefaultConfigFileName), data, size);
  if (!readConfigFile(DefaultConfigFileName)) std::abort();
  printOptions();
  return 0;
}
