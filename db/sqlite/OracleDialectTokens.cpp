/*
 * Cuts an SQL statement into typed tokens in one pass from left to right, and gives the helpers
 * for walking the result past its blanks. The tokens are views into the text passed in, so that
 * text must outlive them. A token's first character, with one more of lookahead, picks its branch
 * in tokenize. Joined in order, the tokens give the statement back, except for the outer quotes of
 * Text tokens.
 */
#include "db/sqlite/OracleDialectTokens.h"

#include <algorithm>
#include <cctype>

namespace brenvik::db::sqlite::dialect {

namespace {

// ASCII classes, whatever the locale: SQL keywords and names are ASCII, anything above is part of a name.
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
// return.
bool isBlank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isWordStart(unsigned char c) {
    return isLetter(c) || c == '_' || c >= 0x80;
}
// Digits, '$' and '#' may continue a word but not start one. Bytes from 0x80 up do both, so a
// UTF-8 letter is not split.
bool isWordChar(unsigned char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

} // namespace

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    tokens.reserve(sql.size() / 2);
    std::size_t i = 0;
    const std::size_t n = sql.size();
    // Every branch moves i forward by at least one character or leaves the loop, so it ends on any
    // input; empty text gives no tokens.
    while (i < n) {
        const unsigned char c = sql[i];
        const std::size_t start = i;
        if (isBlank(c)) {
            while (i < n && isBlank(static_cast<unsigned char>(sql[i])))
                ++i;
            tokens.push_back({TokenKind::Space, sql.substr(start, i - start)});
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            // A comment is kept as blank space: nothing inside it is adapted.
            while (i < n && sql[i] != '\n')
                ++i;
            // The line feed that ends the comment is not part of this token: it begins the next
            // Space token.
            tokens.push_back({TokenKind::Space, sql.substr(start, i - start)});
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            tokens.push_back({TokenKind::Space, sql.substr(start, i - start)});
        } else if (c == '\'') {
            ++i;
            while (i < n) {
                if (sql[i] == '\'') {
                    // A doubled quote is part of the value: 'it''s' gives one Text token holding
                    // it''s.
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            if (i >= n) {
                // Unterminated: kept as written, so that the database refuses the statement rather
                // than run it with a closing quote made up here.
                tokens.push_back({TokenKind::Symbol, sql.substr(start)});
                break;
            }
            tokens.push_back({TokenKind::Text, sql.substr(start + 1, i - start - 1)});
            ++i;
        } else if (c == '"') {
            ++i;
            while (i < n && sql[i] != '"')
                ++i;
            // Steps over the closing quote, or stops at n when there is none. Unlike Text, the
            // token keeps its quotes.
            i = std::min(n, i + 1);
            tokens.push_back({TokenKind::QuotedName, sql.substr(start, i - start)});
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < n && (isDigit(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            // The exponent is taken only if a digit follows it: 1e-3 is one Number, while 1e gives
            // the Number 1 and the Word e.
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-'))
                    ++j;
                if (j < n && isDigit(static_cast<unsigned char>(sql[j]))) {
                    i = j;
                    while (i < n && isDigit(static_cast<unsigned char>(sql[i])))
                        ++i;
                }
            }
            tokens.push_back({TokenKind::Number, sql.substr(start, i - start)});
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(static_cast<unsigned char>(sql[i])))
                ++i;
            tokens.push_back({TokenKind::Word, sql.substr(start, i - start)});
        } else {
            // Two-character operators stay together so that "<>" or "||" is never split.
            std::size_t len = 1;
            if (i + 1 < n) {
                const char d = sql[i + 1];
                if ((c == '<' && (d == '>' || d == '=')) ||
                    ((c == '>' || c == '!' || c == '=') && d == '=') || (c == '|' && d == '|'))
                    len = 2;
            }
            i += len;
            tokens.push_back({TokenKind::Symbol, sql.substr(start, len)});
        }
    }
    return tokens;
}

std::string lower(std::string_view text) {
    std::string s(text);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char first.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Counts position i itself: to move on from a token, pass its index plus one.
std::size_t nextSignificant(const std::vector<Token>& tokens, std::size_t i) {
    while (i < tokens.size() && tokens[i].kind == TokenKind::Space)
        ++i;
    return i;
}

// Leaves out position i, so passing tokens.size() finds the last significant token. Index 0 is a
// valid answer, which is why "none" is tokens.size().
std::size_t previousSignificant(const std::vector<Token>& tokens, std::size_t i) {
    while (i > 0) {
        --i;
        if (tokens[i].kind != TokenKind::Space)
            return i;
    }
    return tokens.size();
}

} // namespace brenvik::db::sqlite::dialect
