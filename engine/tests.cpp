#include "tests.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "board.h"
#include "book.h"
#include "clock.h"
#include "file_replace.h"
#include "game_end.h"
#include "game_flags.h"
#include "interface.h"
#include "moves.h"
#include "notation.h"

namespace {

constexpr const char* GameOverToken = "OVER";
constexpr const char* PgnInputName = "games.pgn";
constexpr const char* PgnOutputName = "book.pgn";

// "*" ends a game as the three results do; it teaches nothing in play, and
// the games it ends are still counted and read.
bool isResult(const char* token) {
  if (token[0] != '0' && token[0] != '1' && token[0] != '*') return false;
  return std::strcmp(token, "1-0") == 0 || std::strcmp(token, "0-1") == 0 ||
         std::strcmp(token, "1/2-1/2") == 0 || std::strcmp(token, "*") == 0;
}

// The blanks of the C locale's isspace, without its call per character.
bool isBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Characters that end a move word as a blank does: what GUIs glue to a
// move is a comment, a variation's bracket or a glyph.
bool endsWord(int c) { return isBlank(c) || c == '{' || c == '(' || c == ')' || c == ';' || c == '$'; }

int skipBlanks(std::FILE* file) {
  int c;
  do c = getc_unlocked(file);
  while (c != EOF && isBlank(c));
  return c;
}

void skipLine(std::FILE* file) {
  int c;
  do c = getc_unlocked(file);
  while (c != EOF && c != '\n');
}

// Skips blanks, comments after ";" to the end of the line and escape lines
// (a "%" in the first column); answers the first character of the next
// token.  A token never takes the line end after it, so the only line start
// not seen here is the file's first.
int skipToToken(std::FILE* file) {
  bool lineStart = false;
  for (;;) {
    const int c = getc_unlocked(file);
    if (c == EOF) return EOF;
    if (c == '\n') {
      lineStart = true;
    } else if (c == ';' || (c == '%' && (lineStart || std::ftell(file) == 1))) {
      skipLine(file);
      lineStart = true;
    } else if (isBlank(c)) {
      lineStart = false;
    } else {
      return c;
    }
  }
}

// Appends to the token as long as it has room; the rest of an overlong word
// is read and dropped so the next token starts where it should.  A NUL byte
// is kept as '?': as itself it would cut the token's text short, and at its
// start read as the end of the file, silently dropping the games after it.
struct TokenWriter {
  char* buffer;
  int length = 0;
  void put(int c) {
    if (length < TokenBufferSize - 1) buffer[length++] = c == '\0' ? '?' : static_cast<char>(c);
  }
  void finish() { buffer[length] = '\0'; }
};

// Reads the rest of a run whose first character is c, up to a blank (or,
// for a move word, any character that ends one); answers the run's last
// character.
int readWord(std::FILE* file, int c, TokenWriter& out, bool moveWord) {
  int last = c;
  while (c != EOF && !(moveWord ? endsWord(c) : isBlank(c))) {
    out.put(c);
    last = c;
    c = getc_unlocked(file);
  }
  if (c != EOF) std::ungetc(c, file);
  return last;
}

// A tag pair: "[" followed by the following words, each followed by one
// space, up to the word that ends with "]".  False when the file ends first.
bool readTagPair(std::FILE* file, TokenWriter& out) {
  for (;;) {
    const int c = skipBlanks(file);
    if (c == EOF) return false;
    const int last = readWord(file, c, out, false);
    out.put(' ');
    if (last == ']') return true;
  }
}

// A comment in braces: everything up to the first "}", kept from its first
// non-blank character.  False when the file ends first.
bool readComment(std::FILE* file, TokenWriter& out) {
  int c = skipBlanks(file);
  while (c != EOF && c != '}') {
    out.put(c);
    c = getc_unlocked(file);
  }
  if (c == EOF) return false;
  out.put('}');
  return true;
}

// The two comments that carry a meaning for the book, {??} and {!!} (also
// with blanks after the brace), as the book builder takes them.
const char* annotationOf(const char* comment) {
  if (std::strcmp(comment, "{??}") == 0) return "{??} ";
  if (std::strcmp(comment, "{!!}") == 0) return "{!!} ";
  return nullptr;
}

bool isGlyph(const char* token) {
  if (token[0] != '$' || token[1] == '\0') return false;
  for (const char* c = token + 1; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The move in a word: without a move number glued before it ("12.e4",
// "12...e5") and without one of the suffixes ! ? !! ?? !? ?! after it.
// Empty when nothing is left.
const char* moveInWord(char* word) {
  char* move = word;
  if (*move >= '0' && *move <= '9') {
    char* after = move;
    while (*after >= '0' && *after <= '9') ++after;
    if (*after == '.') {
      while (*after == '.') ++after;
      move = after;
    }
  }
  std::size_t length = std::strlen(move);
  for (int marks = 0; marks < 2 && length > 0; ++marks) {
    if (move[length - 1] != '!' && move[length - 1] != '?') break;
    move[--length] = '\0';
  }
  return move;
}

}  // namespace

void nextToken(std::FILE* file, char buffer[TokenBufferSize]) {
  TokenWriter out{buffer};
  const int first = skipToToken(file);
  if (first != EOF) out.put(first);
  if (first == EOF || first == '(' || first == ')') {
    out.finish();
    return;
  }
  if (first != '{' && first != '[') {
    readWord(file, getc_unlocked(file), out, true);
    out.finish();
    return;
  }
  const bool closed = first == '{' ? readComment(file, out) : readTagPair(file, out);
  out.finish();
  if (closed) return;
  std::fprintf(stderr, "Error parsing PGN file, unterminated %c\n", first);
  buffer[0] = '\0';
}

int nextMoveOrResult(std::FILE* file, char buffer[TokenBufferSize]) {
  char token[TokenBufferSize];
  std::strcpy(buffer, GameOverToken);
  int variations = 0;  // open parentheses: their moves are not the game's
  for (;;) {
    nextToken(file, token);
    if (variations == 0 && isResult(token)) return 0;
    // A word that ran into the end of the file is dropped with it.
    if (std::feof(file) || token[0] == '\0') {
      if (variations > 0) std::fprintf(stderr, "Error parsing PGN file, unterminated (\n");
      return -1;
    }
    if (token[0] == '(') {
      ++variations;
    } else if (token[0] == ')') {
      if (variations > 0) --variations;
    } else if (variations > 0 || token[0] == '[' || isGlyph(token)) {
      // inside a variation, a tag pair or a numeric glyph
    } else if (token[0] == '{') {
      if (const char* annotation = annotationOf(token)) {
        std::strcpy(buffer, annotation);
        return 0;
      }
    } else if (token[std::strlen(token) - 1] != '.') {
      const char* move = moveInWord(token);
      if (move[0] != '\0') {
        std::strcpy(buffer, move);
        return 0;
      }
    }
  }
}

// ---- Book building ------------------------------------------------------------------

void quitBookBatch() {
  // The learn file is written here rather than by quit so that a failed
  // save ends the batch mode with a failure instead of success.
  if (gameFlags.bookMode == BookLearn) {
    if (!saveLearnTableToDisk()) std::exit(EXIT_FAILURE);
    gameFlags.bookMode = BookOn;
  }
  parseOption("quit");
  std::exit(EXIT_SUCCESS);
}

namespace {

struct BatchEntry {
  HashKey key;
  int side;
  int weight;
};

// Positions of the games read since the last flush, in the order they
// were first reached (the order they are stored in).  An open-addressing
// index over their keys stands in for the linear search for the first
// entry with the key: keys are unique in the batch, so both find the same.
BatchEntry batch[BookBatchCapacity];
int batchSize = 0;
constexpr int BatchIndexSize = 4096;  // a power of two, over three times the capacity
constexpr int NoEntry = -1;
std::int16_t batchIndex[BatchIndexSize];

void emptyBatch() {
  batchSize = 0;
  std::fill(std::begin(batchIndex), std::end(batchIndex), NoEntry);
}

bool isAnnotation(const char* token, const char* mark) {
  if (token[0] != '{') return false;
  const std::size_t length = std::strlen(mark);
  return std::strncmp(token, mark, length) == 0 &&
         (token[length] == '\0' || (token[length] == ' ' && token[length + 1] == '\0'));
}

void touchPosition(const Position& pos, int& lastTouched) {
  unsigned slot = static_cast<unsigned>(pos.hashKey >> 32) & (BatchIndexSize - 1);
  for (; batchIndex[slot] != NoEntry; slot = (slot + 1) & (BatchIndexSize - 1)) {
    BatchEntry& entry = batch[batchIndex[slot]];
    if (entry.key == pos.hashKey) {
      if (entry.weight < BookCountCap) ++entry.weight;
      lastTouched = batchIndex[slot];
      return;
    }
  }
  if (batchSize == BookBatchCapacity) return;  // cannot happen: flushed before
  batch[batchSize] = {pos.hashKey, pos.sideToMove, 1};
  batchIndex[slot] = static_cast<std::int16_t>(batchSize);
  lastTouched = batchSize++;
}

// Back to the first position for the next game: taking the moves back
// (at most 40) gives the position a new game has, without resetBoard's
// clearing of the whole game record and the search's tables per game.
void rewindGame(Position& pos) {
  while (pos.ply > 1) unchangeBoard(pos);
}

}  // namespace

BookBuildStats buildBookFromPgn(std::FILE* pgn) {
  BookBuildStats stats;
  bookTable.bookDisplaced = 0;
  emptyBatch();
  int lastTouched = 0;
  resetBoard(gamePosition);

  char token[TokenBufferSize];
  while (nextMoveOrResult(pgn, token) != -1) {
    if (std::strcmp(token, "OVER") == 0) {
      ++stats.games;
      rewindGame(gamePosition);
      if (batchSize > BookBatchFlushSize) {
        for (int i = 0; i < batchSize; ++i) {
          addToLearnTable(batch[i].side, batch[i].key, batch[i].weight);
          if (batch[i].weight >= BookRelevantMagnitude) ++stats.relevant;
        }
        output("Game# %d; relevant positions# %d; not-stored# %d;   \n", stats.games, stats.relevant,
               bookTable.bookDisplaced);
        emptyBatch();
      }
    } else if (isAnnotation(token, "{??}")) {
      if (lastTouched < batchSize) batch[lastTouched].weight = -BookAnnotationValue;
    } else if (isAnnotation(token, "{!!}")) {
      if (lastTouched < batchSize) batch[lastTouched].weight = BookAnnotationValue;
    } else if (gamePosition.ply <= BookBuildPlies) {
      const Move move = recordHasRoom(gamePosition) ? readLegalMove(gamePosition, token) : NoMoveMark;
      if (isNoMove(move)) {
        if (stats.illegal++ == 0) std::snprintf(stats.firstIllegal, sizeof stats.firstIllegal, "%s", token);
      } else {
        // playMove's other steps (the evaluation's piece-square sum,
        // the move clock, the table age) serve a search, and none
        // follows; a mate is still announced as in play.
        changeBoard(gamePosition, move);
        checkForMate(gamePosition);
        touchPosition(gamePosition, lastTouched);
      }
    }
  }

  output("  EOF \n\n");
  for (int i = 0; i < batchSize; ++i) addToLearnTable(batch[i].side, batch[i].key, batch[i].weight);
  emptyBatch();
  if (stats.illegal > 0) {
    output(
        "WARNING: %d illegal moves or tokens in file. First one: ->%s<-\n Especially in "
        "combination with missing or bad result tokens, this might have seriously confused "
        "the book generator.",
        stats.illegal, stats.firstIllegal);
  }
  return stats;
}

void fromPGNTop() {
  std::FILE* pgn = std::fopen(PgnInputName, "r");
  if (pgn == nullptr) {
    output("Book: Cannot read %s; no book was built.\n", PgnInputName);
    std::exit(EXIT_FAILURE);
  }
  buildBookFromPgn(pgn);
  // A read error (games.pgn a directory, say) looks like an early end of
  // file: the book built so far is not saved.
  const bool failed = std::ferror(pgn) != 0;
  std::fclose(pgn);
  if (failed) {
    output("Book: Cannot read %s; no book was built.\n", PgnInputName);
    std::exit(EXIT_FAILURE);
  }
  quitBookBatch();
}

// ---- Book export ------------------------------------------------------------------

namespace {

constexpr int ExportListSize = 256;
Move exportMoves[BookExportDepth][ExportListSize];

// The book value of the position after the move, 0 for a move that leaves
// its own king attacked.
int bookValueAfter(Move move) {
  changeBoard(gamePosition, move);
  const int mover = 1 - gamePosition.sideToMove;
  int value = 0;
  if (gamePosition.attackCount[gamePosition.sideToMove][gamePosition.kingSquare[mover]] == 0)
    value = checkLearnTable(gamePosition);
  unchangeBoard(gamePosition);
  return value;
}

void writeMove(std::FILE* file, Move move, int value) {
  // numbered as after the move: (ply after - 1) / 2 + 1
  if (gamePosition.sideToMove == White) std::fprintf(file, "%d.", gamePosition.ply / 2 + 1);
  char text[8];
  DBMoveToRawAlgebraicMove(move, text);
  std::fprintf(file, "%s {%d} ", text, value);
}

}  // namespace

void toPGNRecursive(int depth, std::FILE* file) {
  if (depth >= BookExportDepth) return;
  Move* list = exportMoves[depth];
  const int count = generatedMoves(gamePosition, list);

  int main = 0;
  int mainValue = 0;
  while (main < count && (mainValue = bookValueAfter(list[main])) == 0) ++main;
  if (main == count) return;
  writeMove(file, list[main], mainValue);
  std::fflush(file);

  for (int i = main + 1; i < count; ++i) {
    const int value = bookValueAfter(list[i]);
    if (value == 0) continue;
    std::fputs("(", file);
    writeMove(file, list[i], value);
    changeBoard(gamePosition, list[i]);
    toPGNRecursive(depth + 1, file);
    unchangeBoard(gamePosition);
    std::fputs(")", file);
    std::fflush(file);
  }

  changeBoard(gamePosition, list[main]);
  toPGNRecursive(depth + 1, file);
  unchangeBoard(gamePosition);
}

void writeBookPgn(std::FILE* file) {
  std::fputs(
      "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
      "[White \"Opening Book\"]\n[Black \"?\"]\n[Result \"*\"]\n\n",
      file);
  toPGNRecursive(0, file);
}

void toPGNTop() {
  resetBoard(gamePosition);  // the settings file may have moved the game on
  const bool written = replaceFile(PgnOutputName, [](std::FILE* file) {
    writeBookPgn(file);
    return true;  // a failed write shows in the file's error flag
  });
  if (!written) {
    output("Book: Cannot write %s; no book was exported.\n", PgnOutputName);
    std::exit(EXIT_FAILURE);
  }
  quitBookBatch();
}
