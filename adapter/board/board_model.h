#pragma once
// The adapter's own chess board: FEN in and out, a lenient move reader for
// SAN and coordinate text, and SAN and coordinate writers. It knows chess
// and nothing of pipes or protocols.

#include <string>

#include "board/board_state.h"
#include "board/move_generator.h"

inline constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// formatSan styles.
inline constexpr int SanWithoutEquals = 0;
inline constexpr int SanWithEquals = 1;
inline constexpr int CoordinateText = 2;

class BoardModel : public BoardState {
 public:
  BoardModel() = default;
  ~BoardModel() override;

  // Clears the board, then reads as much of the FEN as it can; missing
  // counters are 0 and 1.
  void setFen(const std::string& fen);
  void setStartPosition() { setFen(StartFen); }
  // With the halfmove counter and the move number.
  std::string toFen() const;
  // Reads SAN or coordinate text against the legal moves; status 1 when
  // there is no move text, 2 when no unique legal move matches.
  BoardMove parseMove(const std::string& text) const;
  // Plays a move taken from the legal list if it leaves the mover safe;
  // false leaves the board unchanged.
  bool playIfLegal(BoardMove& move);
  // Style 1 SAN with "=" before a promotion piece, 2 coordinates, otherwise
  // SAN without "=". A move that is not legal gives the empty text.
  std::string formatSan(const BoardMove& move, int style) const;
};

// Origin, destination, and the lowercase promotion letter (e7e8q).
std::string formatCoord(const BoardMove& move);
// "e4" for an 0x88 index; "-" for an off-board index.
std::string squareName(int index);
