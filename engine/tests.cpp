#include "tests.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "aimoves.h"
#include "board.h"
#include "book.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "clock.h"
#include "game_flags.h"
#include "game_end.h"
#include "interface.h"
#include "notation.h"

namespace {

constexpr const char* GameOverToken = "OVER";
constexpr const char* PgnInputName = "games.pgn";
constexpr const char* PgnOutputName = "book.pgn";

bool isResult(const char* token) {
    return std::strcmp(token, "1-0") == 0 || std::strcmp(token, "0-1") == 0 ||
           std::strcmp(token, "1/2-1/2") == 0;
}

int skipSpace(std::FILE* file) {
    int c;
    do c = std::fgetc(file);
    while (c != EOF && std::isspace(c));
    return c;
}

// Appends to the token as long as it has room; the rest of an overlong word
// is read and dropped so the next token starts where it should.  A NUL byte
// is kept as '?': as itself it would cut the token's text short, and at its
// start read as the end of the file, silently dropping the games after it.
struct TokenWriter {
    char* buffer;
    int length = 0;
    void put(int c) {
        if (c == '\0') c = '?';
        if (length < TokenBufferSize - 1) buffer[length++] = static_cast<char>(c);
        buffer[length] = '\0';
    }
};

// Reads the rest of a non-blank run whose first character is c; answers the
// run's last character.
int readWord(std::FILE* file, int c, TokenWriter& out) {
    int last = c;
    while (c != EOF && !std::isspace(c)) {
        out.put(c);
        last = c;
        c = std::fgetc(file);
    }
    if (c != EOF) std::ungetc(c, file);
    return last;
}

}  // namespace

void nextToken(std::FILE* file, char buffer[TokenBufferSize]) {
    TokenWriter out{buffer};
    buffer[0] = '\0';
    const int first = skipSpace(file);
    if (first == EOF) return;
    out.put(first);
    if (first != '{' && first != '[') {
        readWord(file, std::fgetc(file), out);
        return;
    }
    const int closing = first == '{' ? '}' : ']';
    for (;;) {
        const int c = skipSpace(file);
        if (c == EOF) {
            std::fprintf(stderr, "Error parsing PGN file, unterminated %c\n", first);
            buffer[0] = '\0';
            return;
        }
        const int last = readWord(file, c, out);
        out.put(' ');
        if (last == closing) return;
    }
}

int nextMoveOrResult(std::FILE* file, char buffer[TokenBufferSize]) {
    char token[TokenBufferSize];
    std::strcpy(buffer, GameOverToken);
    nextToken(file, token);
    for (;;) {
        if (isResult(token)) return 0;
        // A token that ran into the end of the file is dropped with it.
        if (std::feof(file) || token[0] == '\0') return -1;
        const std::size_t length = std::strlen(token);
        if (token[0] != '[' && token[length - 1] != '.') {
            std::memcpy(buffer, token, length + 1);
            return 0;
        }
        nextToken(file, token);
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

// Positions of the games read since the last flush; looked up linearly,
// which is cheap next to the table stores that the batching postpones.
BatchEntry batch[BookBatchCapacity];
int batchSize = 0;

bool isAnnotation(const char* token, const char* mark) {
    const std::size_t length = std::strlen(mark);
    return std::strncmp(token, mark, length) == 0 &&
           (token[length] == '\0' || (token[length] == ' ' && token[length + 1] == '\0'));
}

void touchPosition(const Position& pos, int& lastTouched) {
    for (int i = 0; i < batchSize; ++i) {
        if (batch[i].key == pos.hashKey) {
            if (batch[i].weight < BookCountCap) ++batch[i].weight;
            lastTouched = i;
            return;
        }
    }
    if (batchSize == BookBatchCapacity) return;  // cannot happen: flushed before
    batch[batchSize] = {pos.hashKey, pos.sideToMove, 1};
    lastTouched = batchSize++;
}

}  // namespace

BookBuildStats buildBookFromPgn(std::FILE* pgn) {
    BookBuildStats stats;
    bookTable.bookDisplaced = 0;
    batchSize = 0;
    int lastTouched = 0;
    resetBoard(gamePosition);

    char token[TokenBufferSize];
    while (nextMoveOrResult(pgn, token) != -1) {
        if (std::strcmp(token, "OVER") == 0) {
            ++stats.games;
            resetBoard(gamePosition);
            if (batchSize > BookBatchFlushSize) {
                for (int i = 0; i < batchSize; ++i) {
                    addToLearnTable(batch[i].side, batch[i].key, batch[i].weight);
                    if (batch[i].weight >= BookRelevantMagnitude) ++stats.relevant;
                }
                output("Game# %d; relevant positions# %d; not-stored# %d;   \n", stats.games,
                       stats.relevant, bookTable.bookDisplaced);
                batchSize = 0;
            }
        } else if (isAnnotation(token, "{??}")) {
            if (lastTouched < batchSize) batch[lastTouched].weight = -BookAnnotationValue;
        } else if (isAnnotation(token, "{!!}")) {
            if (lastTouched < batchSize) batch[lastTouched].weight = BookAnnotationValue;
        } else if (gamePosition.ply <= BookBuildPlies) {
            const Move move = algebraicMoveToDBMove(gamePosition, token);
            if (playMove(gamePosition, move, 0) != 0) {
                if (stats.illegal++ == 0) std::snprintf(stats.firstIllegal, sizeof stats.firstIllegal, "%s", token);
            } else {
                touchPosition(gamePosition, lastTouched);
            }
        }
    }

    output("  EOF \n\n");
    for (int i = 0; i < batchSize; ++i) addToLearnTable(batch[i].side, batch[i].key, batch[i].weight);
    batchSize = 0;
    if (stats.illegal > 0) {
        output("WARNING: %d illegal moves or tokens in file. First one: ->%s<-\n Especially in "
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
    const Position& pos = gamePosition;
    int count;
    if (pos.attackCount[1 - pos.sideToMove][pos.kingSquare[pos.sideToMove]] != 0) {
        count = checkEvasionCaptures(gamePosition, list);
        count += checkEvasionOthers(gamePosition, list + count);
    } else {
        count = captureMoves(gamePosition, list);
        count += aiMoves(gamePosition, list + count);
    }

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
    std::fputs("[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
               "[White \"Opening Book\"]\n[Black \"?\"]\n[Result \"*\"]\n\n",
               file);
    toPGNRecursive(0, file);
}

void toPGNTop() {
    std::FILE* file = std::fopen(PgnOutputName, "w");
    if (file == nullptr) {
        output("Book: Cannot write %s; no book was exported.\n", PgnOutputName);
        std::exit(EXIT_FAILURE);
    }
    resetBoard(gamePosition);  // the settings file may have moved the game on
    writeBookPgn(file);
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        output("Book: Cannot write %s; the export is incomplete.\n", PgnOutputName);
        std::exit(EXIT_FAILURE);
    }
    quitBookBatch();
}
