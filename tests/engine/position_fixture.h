// Positions from FEN text and moves as text, for the move generation,
// legality, notation and ordering tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "board.h"
#include "notation.h"

inline Square sq(const char* name) { return squareOf(name[0] - 'a', name[1] - '1'); }

// The first four FEN fields; the record is large, so it lives on the heap.
inline std::unique_ptr<Position> fenPosition(const std::string& fen) {
  auto pos = std::make_unique<Position>();
  std::istringstream fields(fen);
  std::string placement, side = "w", castling = "-", ep = "-";
  fields >> placement >> side >> castling >> ep;
  EXPECT_TRUE(editBoard(*pos, placement, side, castling, ep)) << fen;
  return pos;
}

inline std::unique_ptr<Position> startPosition() {
  auto pos = std::make_unique<Position>();
  resetBoard(*pos);
  return pos;
}

inline std::string moveText(Move m) {
  char text[8];
  DBMoveToRawAlgebraicMove(m, text);
  return text;
}

// The moves of a list as coordinate texts separated by spaces.
inline std::string listText(const Move* list, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += moveText(list[i]);
  }
  return text;
}

// Plays coordinate texts (they must be legal) on the position.
inline void playMoves(Position& pos, std::initializer_list<const char*> texts) {
  for (const char* text : texts) changeBoard(pos, algebraicMoveToDBMove(pos, text));
}
