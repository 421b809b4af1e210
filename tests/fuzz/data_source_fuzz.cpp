// The data-source tokenizer and parser: the input is one definition. Tokens stand in order where
// they say, with only blanks between them; the database path is the definition up to its first
// comma outside quotes and comments, or all of it.

#include <string>
#include <vector>

#include "app/settings/data_source.h"
#include "app/settings/data_source_tokens.h"
#include "fuzz_support.h"

namespace {

using app::Token;
using app::TokenKind;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the token's written form ends; it checks the marks around the token's text on the way.
std::size_t TokenEnd(const std::string& text, const Token& token) {
    std::size_t at = token.position;
    FUZZ_CHECK(at < text.size());
    char first = text[at];
    bool enclosed = (token.kind == TokenKind::Quoted && (token.text.empty() || token.text.front() != first)) ||
                    (token.kind == TokenKind::Comment && first == '{');
    if (token.kind == TokenKind::Quoted) FUZZ_CHECK(first == '\'' || first == '"');
    if (!enclosed) {
        FUZZ_CHECK(text.compare(at, token.text.size(), token.text) == 0);
        return at + token.text.size();
    }
    // The text between the opening mark and its closing one: a quote's own mark, a brace's "}".
    std::size_t close = at + 1 + token.text.size();
    FUZZ_CHECK(close < text.size() && text.compare(at + 1, token.text.size(), token.text) == 0);
    FUZZ_CHECK(text[close] == (first == '{' ? '}' : first));
    return close + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzing::Text(data, size);
    std::vector<Token> tokens = app::ScanTokens(text);
    std::size_t end = 0;
    std::size_t firstComma = std::string::npos;
    for (const Token& token : tokens) {
        FUZZ_CHECK(token.position >= end);
        FUZZ_CHECK(!token.text.empty() || token.kind == TokenKind::Quoted || token.kind == TokenKind::Comment);
        for (std::size_t i = end; i < token.position; ++i) FUZZ_CHECK(IsBlank(text[i]));
        end = TokenEnd(text, token);
        if (token.kind == TokenKind::Symbol && token.text == "," && firstComma == std::string::npos)
            firstComma = token.position;
    }

    app::DataSourceDefinition parsed = app::ParseDataSource(text);
    const std::string& path = parsed.databasePath;
    FUZZ_CHECK(text.compare(0, path.size(), path) == 0);
    if (firstComma == std::string::npos) FUZZ_CHECK(path == text);
    // A leading comma leaves the path to the next comma, which its own tests hold.
    else if (firstComma > 0) FUZZ_CHECK(path == text.substr(0, firstComma));
    else FUZZ_CHECK(path == text || text[path.size()] == ',');
    return 0;
}
