#include "tests.h"

#include <cctype>
#include <cstring>

namespace {

constexpr const char* GameOverToken = "OVER";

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
// is read and dropped so the next token starts where it should.
struct TokenWriter {
    char* buffer;
    int length = 0;
    void put(int c) {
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
