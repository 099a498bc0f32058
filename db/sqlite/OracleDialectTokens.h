#pragma once

#include <string>
#include <string_view>
#include <vector>

// The tokens of an Oracle statement, for the dialect's rules. Blank space and comments are tokens too, so
// that the adapted text keeps the statement's layout.
namespace brenvik::db::sqlite::dialect {

enum class TokenKind { Space, Text, QuotedName, Number, Word, Symbol };

struct Token {
    TokenKind kind;
    std::string_view text; // source text; for Text the value between the quotes, '' still doubled
};

std::vector<Token> tokenize(std::string_view sql);

// A word token equal to 'word' (given in lower case), whatever its case.
inline bool equalsWord(const Token& t, std::string_view word) {
    if (t.kind != TokenKind::Word || t.text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = t.text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i])
            return false;
    }
    return true;
}
inline bool isSymbol(const Token& t, std::string_view symbol) {
    return t.kind == TokenKind::Symbol && t.text == symbol;
}
std::string lower(std::string_view text);

// Index of the next token at or after i that is not blank, or tokens.size().
std::size_t nextSignificant(const std::vector<Token>& tokens, std::size_t i);
// Index of the last token before i that is not blank, or tokens.size() when there is none.
std::size_t previousSignificant(const std::vector<Token>& tokens, std::size_t i);

} // namespace brenvik::db::sqlite::dialect
