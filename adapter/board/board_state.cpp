/*
 * Resets, copies and compares the board record; a new board is a cleared one, and copyFrom takes
 * both counters although compare ignores them.
 */
#include "board/board_state.h"

#include <algorithm>
#include <iterator>

BoardState::BoardState() { BoardState::clear(); }

BoardState::~BoardState() = default;

int BoardState::compare(const BoardState& other) const {
  // All 128 entries are compared, the off-board ones too; clear sets those to Empty and setSquare
  // never writes them.
  if (!std::equal(std::begin(squares), std::end(squares), std::begin(other.squares))) return 1;
  if (castlingRights != other.castlingRights) return 2;
  if (epSquare != other.epSquare) return 3;
  if (sideToMove != other.sideToMove) return 4;
  return 0;
}

void BoardState::copyFrom(const BoardState& other) {
  std::copy(std::begin(other.squares), std::end(other.squares), std::begin(squares));
  castlingRights = other.castlingRights;
  epSquare = other.epSquare;
  sideToMove = other.sideToMove;
  halfmoveClock = other.halfmoveClock;
  fullmoveNumber = other.fullmoveNumber;
}

void BoardState::clear() {
  std::fill(std::begin(squares), std::end(squares), Empty);
  castlingRights = 0;
  epSquare = NoSquare;
  sideToMove = 0;
  halfmoveClock = 0;
  fullmoveNumber = 1;
}

void BoardState::setSquare(int index, int code) {
  // An off-board index such as NoSquare is dropped without a sign to the caller.
  if (isOnBoard(index)) squares[index] = code;
}
