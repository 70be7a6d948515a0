#include <gtest/gtest.h>

#include <memory>

#include "bitboard.h"
#include "board.h"

TEST(Smoke, StartIsConsistent) {
  auto pos = std::make_unique<Position>();
  resetBoard(*pos);
  EXPECT_EQ(findInconsistency(*pos), "");
}
