#pragma once
// The general text scanner, as far as data-source definitions need it: words, numbers, quoted texts,
// comments, operators and single characters, each with its place in the text.

#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class TokenKind { Word, Number, Quoted, Comment, Symbol };

struct Token {
    TokenKind kind;
    std::size_t position;  // zero-based index of the token's first character
    std::string text;
};

// Cuts the text into tokens. Quoted text or a comment left open ends the cutting: it and everything
// after it yield no token.
std::vector<Token> ScanTokens(std::string_view text);

}  // namespace app
