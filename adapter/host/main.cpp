// parlex: lets a UCI GUI use an xboard engine.

#include <cstdio>
#include <cstdlib>

#include "host/adapter_hooks.h"
#include "host/adapter_main.h"
#include "host/program_info.h"
#include "host/reader_threads.h"
#include "uci/uci_commands.h"

int main(int argc, char** argv) {
  if (isInfoArgument(argc, argv)) return printInfoArgument(argv[1]);
  installUciFrontEnd(adapterHooks());
  const int code = runAdapter(argc, argv);
  // A thread that did not end in time may still touch program-wide
  // objects; end without destroying them.
  if (abandonedThreadCount() != 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
