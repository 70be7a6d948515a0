// The batch modes named by the first command-line argument (declared in
// settings.h).
#include <cstdlib>
#include <cstring>

#include "book.h"
#include "game_flags.h"
#include "interface.h"
#include "settings.h"
#include "tests.h"

namespace {

// Loads the book table for a batch mode; a table that cannot be had ends it.
void loadBookForBatch(int mode) {
  gameFlags.bookMode = mode;
  if (!readLearnTableFromDisk()) std::exit(EXIT_FAILURE);
}

}  // namespace

void runBatchMode(int argc, char** argv) {
  const char* mode = argv[1];
  if (std::strcmp(mode, "speedtest") == 0) {
    speedtest(argc, argv);
  } else if (std::strcmp(mode, "exportBook") == 0) {
    loadBookForBatch(BookOn);
    output("Exporting book ...\n");
    toPGNTop();
  } else if (std::strcmp(mode, "makeBook") == 0) {
    loadBookForBatch(BookLearn);
    output("Creating book ...\n");
    fromPGNTop();
  } else if (std::strcmp(mode, "weedBook") == 0) {
    loadBookForBatch(BookLearn);
    output("Weeding book ...\n");
    weedBook();
    quitBookBatch();
  }
  parseOption("quit");
  std::exit(EXIT_SUCCESS);
}
