/*
 * Cuts protocol text into trimmed pieces and numbered fields, and turns backslash escapes into the
 * bytes they name. The functions share no state and return new strings, so a result does not
 * depend on the viewed text staying alive. Malformed escapes pass through as text; nothing here
 * reports an error.
 */
#include "host/text_helpers.h"

#include <cctype>

std::string trimText(std::string_view text) {
  const auto first = text.find_first_not_of(WhitespaceChars);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(WhitespaceChars);
  return std::string(text.substr(first, last - first + 1));
}

std::string fieldOf(std::string_view text, int n, std::string_view delimiters) {
  // An empty set would match no character and make the whole text one field, so it stands for
  // whitespace.
  if (delimiters.empty()) delimiters = WhitespaceChars;
  std::size_t pos = 0;
  // For "a,,b" split at commas, field 2 starts at index 3 and gives "b". An n below 1 matches no
  // field and gives an empty string.
  for (int field = 1; pos < text.size(); ++field) {
    pos = text.find_first_not_of(delimiters, pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = text.find_first_of(delimiters, pos);
    if (end == std::string_view::npos) end = text.size();
    if (field == n) return std::string(text.substr(pos, end - pos));
    pos = end;
  }
  return {};
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits or three octal digits make one byte, as in C.
constexpr int MaxHexDigits = 2;
constexpr int MaxOctalDigits = 3;

}  // namespace

std::string unescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash that ends the text has nothing to escape and is copied.
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char e = text[i + 1];
    switch (e) {
      case '"':
      case '\'':
      case '?':
      case '\\':
        out += e;
        ++i;
        continue;
      case 'a':
        out += '\a';
        ++i;
        continue;
      case 'b':
        out += '\b';
        ++i;
        continue;
      case 'f':
        out += '\f';
        ++i;
        continue;
      case 'n':
        out += '\n';
        ++i;
        continue;
      case 'r':
        out += '\r';
        ++i;
        continue;
      case 't':
        out += '\t';
        ++i;
        continue;
      case 'v':
        out += '\v';
        ++i;
        continue;
      default: break;
    }
    if (e == 'x') {
      std::size_t j = i + 2;
      int value = 0;
      int digits = 0;
      // "\x414" stops after 41 and gives the letter A, then a plain 4.
      while (j < text.size() && digits < MaxHexDigits && hexValue(text[j]) >= 0) {
        value = value * 16 + hexValue(text[j]);
        ++j;
        ++digits;
      }
      if (digits == 0) {
        out += c;  // "\x" stays as two characters
        // i still stands on the backslash, so the next round copies the x as an ordinary
        // character.
        continue;
      }
      out += static_cast<char>(value & 0xff);
      // j is one past the last digit and the loop adds one again.
      i = j - 1;
      continue;
    }
    if (e >= '0' && e <= '7') {
      std::size_t j = i + 1;
      int value = 0;
      int digits = 0;
      while (j < text.size() && digits < MaxOctalDigits && text[j] >= '0' && text[j] <= '7') {
        value = value * 8 + (text[j] - '0');
        ++j;
        ++digits;
      }
      // Three octal digits reach 511, so only the low eight bits are kept: "\777" gives 255.
      out += static_cast<char>(value & 0xff);
      i = j - 1;
      continue;
    }
    out += c;  // unknown escape: keep the backslash, go on with the next character
  }
  return out;
}
