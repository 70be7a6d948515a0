#include "game_start.h"

#include <cstdint>
#include <ctime>

#include "board.h"
#include "clock.h"
#include "order_moves.h"
#include "search.h"

void resetGameRecords() {
  initializeHistory(mainSearch.order);
  timeControl.storeTill = 0;
  setLastMoveNow();
  // The book's choice among its moves is to differ from game to game.
  seedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
}
