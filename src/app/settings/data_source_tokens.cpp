/*
 * Cuts text into tokens in one left-to-right pass. Run looks at the current character and picks
 * the token kind it can start; a Scan method or Take then appends the token and moves pos_ past
 * it, while blanks only advance. A quoted text, comment or final "$" left open makes its Scan
 * method return false, and Run stops with the tokens made so far.
 */
#include "app/settings/data_source_tokens.h"

#include <array>

namespace app {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Because '-', '.', ':' and '\\' start words, "-5", ".5" and "C:\\db\\x.fdb" each scan as a single
// Word.
bool IsWordStart(char c) { return IsLetter(c) || c == '_' || c == '\\' || c == '-' || c == '.' || c == ':'; }
bool IsWordPart(char c) { return IsWordStart(c) || IsDigit(c); }
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Tokens after which a "+" directly before a digit is the number's sign.
bool AllowsSignedNumber(const std::vector<Token>& tokens) {
    if (tokens.empty()) return true;
    const Token& last = tokens.back();
    // Quoted and comment tokens are ruled out first, since their text (a quoted ",", for example)
    // could equal an operator below. So "=+1" yields "=" and the Number "+1", while "a+1" yields
    // a, "+" and 1.
    if (last.kind == TokenKind::Quoted || last.kind == TokenKind::Comment) return false;
    static const std::array<std::string_view, 12> kBefore{"+", "-", "/", "*", ">", "<", "=", "<>", ">=", "<=", ",", "("};
    for (auto text : kBefore)
        if (last.text == text) return true;
    return false;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::vector<Token> Run() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (IsSeparator(c)) {
                ++pos_;
            } else if (IsWordStart(c)) {
                Take(TokenKind::Word, pos_, While(pos_, IsWordPart));
            } else if (IsDigit(c) || (c == '+' && Next(1) && IsDigit(*Next(1)) && AllowsSignedNumber(tokens_))) {
                ScanNumber();
            } else if (c == '$') {
                if (!ScanDollar()) break;
            } else if (c == '\'' || c == '"') {
                if (!ScanQuoted(c)) break;
            } else if (c == '/' && Next(1) && *Next(1) == '/') {
                if (!ScanLineComment()) break;
            } else if (c == '{') {
                if (!ScanBraceComment()) break;
            } else {
                ScanSymbol();
            }
        }
        return std::move(tokens_);
    }

private:
    const char* Next(std::size_t ahead) const {
        return pos_ + ahead < text_.size() ? &text_[pos_ + ahead] : nullptr;
    }

    std::size_t While(std::size_t from, bool (*accept)(char)) const {
        while (from < text_.size() && accept(text_[from])) ++from;
        return from;
    }

    void Take(TokenKind kind, std::size_t start, std::size_t end) {
        tokens_.push_back({kind, start, std::string(text_.substr(start, end - start))});
        pos_ = end;
    }

    void ScanNumber() {
        std::size_t start = pos_;
        std::size_t end = text_[pos_] == '+' ? pos_ + 1 : pos_;
        auto fraction = [&](std::size_t from) {
            if (from + 1 < text_.size() && text_[from] == '.' && IsDigit(text_[from + 1])) return While(from + 1, IsDigit);
            return from;
        };
        // A leading 0 picks the form. "0x1F" takes hex digits, "0." takes any decimal digits,
        // "007.5" takes digits and a fraction, and a "0" before anything else stands alone.
        // Elsewhere a fraction needs a digit after its dot.
        if (text_[end] == '0' && end + 1 < text_.size()) {
            char after = text_[end + 1];
            if (after == 'x' || after == 'X') end = While(end + 2, IsHexDigit);
            else if (after == '.') end = While(end + 2, IsDigit);
            else if (IsDigit(after)) end = fraction(While(end + 1, IsDigit));
            else end = end + 1;
        } else {
            end = fraction(While(end, IsDigit));
        }
        Take(TokenKind::Number, start, end);
    }

    bool ScanDollar() {
        if (!Next(1)) return false;  // a final "$" yields nothing
        // A hex digit after "$" gives a Number that keeps the "$", as in "$1F". Otherwise "$" and
        // the next character form a Symbol.
        if (IsHexDigit(*Next(1))) Take(TokenKind::Number, pos_, While(pos_ + 1, IsHexDigit));
        else Take(TokenKind::Symbol, pos_, pos_ + 2);
        return true;
    }

    bool ScanQuoted(char mark) {
        std::size_t start = pos_;
        for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
            if (text_[i] == mark) {
                tokens_.push_back({TokenKind::Quoted, start, std::string(text_.substr(start + 1, i - start - 1))});
                pos_ = i + 1;
                return true;
            }
            // Only single quotes end at a line break; the token then keeps its opening mark and
            // stops before the break. Nothing escapes a mark, so 'it''s' yields the Quoted tokens
            // it and s.
            if (mark == '\'' && (text_[i] == '\n' || text_[i] == '\r')) {
                Take(TokenKind::Quoted, start, i);  // keeps its opening mark
                return true;
            }
        }
        return false;
    }

    bool ScanLineComment() {
        auto end = text_.find_first_of("\r\n", pos_);
        // A "//" comment with no line break after it counts as left open. Otherwise the token
        // keeps the "//" and one break character.
        if (end == std::string_view::npos) return false;
        Take(TokenKind::Comment, pos_, end + 1);
        return true;
    }

    bool ScanBraceComment() {
        // Braces nest, so "{a{b}c}" is one Comment holding "a{b}c".
        int depth = 0;
        for (std::size_t i = pos_; i < text_.size(); ++i) {
            if (text_[i] == '{') ++depth;
            if (text_[i] == '}' && --depth == 0) {
                tokens_.push_back({TokenKind::Comment, pos_, std::string(text_.substr(pos_ + 1, i - pos_ - 1))});
                pos_ = i + 1;
                return true;
            }
        }
        return false;
    }

    void ScanSymbol() {
        char c = text_[pos_];
        const char* next = Next(1);
        bool pair = next && ((c == '<' && (*next == '=' || *next == '>')) || (c == '>' && *next == '=') ||
                             (c == '|' && *next == '|'));
        Take(TokenKind::Symbol, pos_, pos_ + (pair ? 2 : 1));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> ScanTokens(std::string_view text) { return Scanner(text).Run(); }

}  // namespace app
