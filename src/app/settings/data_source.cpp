/*
 * Splits a data-source definition on the scanner's comma Symbol tokens, so a comma inside quoted
 * text or a brace comment never splits it. The path is the raw text before the first such comma,
 * or the whole definition when there is none.
 */
#include "app/settings/data_source.h"

#include <cctype>
#include <utility>

#include "app/settings/data_source_tokens.h"

namespace app {
namespace {

// Lengths must be equal. Case is ignored only when both characters are letters and the token's
// character is ASCII; any other bytes must match exactly.
bool MatchesKey(const Token& token, std::string_view key) {
    if (token.text.size() != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        unsigned char a = static_cast<unsigned char>(token.text[i]);
        unsigned char b = static_cast<unsigned char>(key[i]);
        bool letters = std::isalpha(a) && a < 128 && std::isalpha(b);
        if (letters ? std::toupper(a) != std::toupper(b) : a != b) return false;
    }
    return true;
}

}  // namespace

DataSourceDefinition ParseDataSource(std::string_view definition) {
    DataSourceDefinition result;
    const std::pair<std::string_view, std::string*> keys[] = {{"DBTYPE", &result.databaseType},
                                                              {"USER", &result.user},
                                                              {"PASS", &result.password},
                                                              {"CODEPAGE", &result.codePage},
                                                              {"SHADOW", &result.shadow}};
    auto tokens = ScanTokens(definition);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Symbol || tokens[i].text != ",") continue;
        // The path is cut from the text itself, so blanks, quotes and braces in it stay as written.
        if (result.databasePath.empty()) result.databasePath = std::string(definition.substr(0, tokens[i].position));
        std::size_t k = i + 1;
        if (k >= tokens.size()) break;
        i = k;
        // Neither the key token's kind nor the separator at k+1 is checked. For example, in
        // "x.fdb,USER=sysdba" the "=" is skipped and "sysdba" becomes user.
        for (const auto& [key, value] : keys) {
            if (!MatchesKey(tokens[k], key)) continue;
            // A key with no value after it assigns nothing: the walk simply ends.
            if (k + 2 < tokens.size()) *value = tokens[k + 2].text;
            i = k + 2;
            break;
        }
    }
    if (result.databasePath.empty()) result.databasePath = std::string(definition);
    return result;
}

}  // namespace app
