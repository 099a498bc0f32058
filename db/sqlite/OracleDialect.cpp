#include "db/sqlite/OracleDialect.h"

#include "db/sqlite/OracleDialectConcatenation.h"
#include "db/sqlite/OracleDialectTokens.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace brenvik::db::sqlite {

using namespace dialect;

namespace {

std::string textValue(std::string_view inside) {
    std::string value;
    value.reserve(inside.size());
    for (std::size_t i = 0; i < inside.size(); ++i) {
        value += inside[i];
        if (inside[i] == '\'' && i + 1 < inside.size() && inside[i + 1] == '\'')
            ++i;
    }
    return value;
}

std::string sqlTextLiteral(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

bool isDataStatement(const std::vector<Token>& tokens) {
    const std::size_t first = nextSignificant(tokens, 0);
    if (first >= tokens.size())
        return false;
    const Token& t = tokens[first];
    return equalsWord(t, "select") || equalsWord(t, "update") || equalsWord(t, "insert") ||
           equalsWord(t, "delete") || equalsWord(t, "with");
}

std::optional<AdaptedStatement::Parameter> numberParameter(std::string_view text) {
    if (text.find_first_of(".eE") == std::string::npos) {
        long long value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec == std::errc() && result.ptr == text.data() + text.size())
            return value;
        return std::nullopt; // too large for an integer: SQLite reads it as a real; keep the literal
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc() && result.ptr == text.data() + text.size())
        return value;
    return std::nullopt;
}

// "select rowid, ... order by KEYS" with no rowid among the keys and nothing after them.
bool listsRowsByRowidInAnOrder(const std::vector<Token>& tokens) {
    const std::size_t first = nextSignificant(tokens, 0);
    const std::size_t second = nextSignificant(tokens, first + 1);
    if (second >= tokens.size() || !equalsWord(tokens[first], "select") ||
        !equalsWord(tokens[second], "rowid"))
        return false;
    bool inOrderBy = false;
    const Token* previousWord = nullptr;
    for (std::size_t i = second + 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == TokenKind::Symbol && (t.text == "(" || t.text == ")"))
            return false;
        if (t.kind != TokenKind::Word)
            continue;
        if (equalsWord(t, "by") && previousWord && equalsWord(*previousWord, "order"))
            inOrderBy = true;
        else if (inOrderBy && (equalsWord(t, "rowid") || equalsWord(t, "union") || equalsWord(t, "limit")))
            return false;
        previousWord = &t;
    }
    return inOrderBy;
}

// Numbers that must stay literals, because SQLite reads them as part of the statement's shape:
// - a bare integer that is a whole item of ORDER BY is a column position ("order by 2" sorts by the
//   second column); bound, it would be a constant and the sort would be lost. Any other number, inside a
//   subquery of that clause too, is a value as elsewhere. GROUP BY is treated alike: SQLite reads a bare
//   integer there as a position too (Oracle would read a constant; the statements never group by one);
// - the size of a type, "CAST(x AS NUMBER(10,2))": SQLite's grammar takes no parameter there.
class LiteralNumbers {
public:
    explicit LiteralNumbers(const std::vector<Token>& tokens)
        : tokens_(tokens) {}

    // Follows the clauses: called for every significant token, in order.
    void pass(std::size_t i) {
        const Token& t = tokens_[i];
        if (isSymbol(t, "(")) {
            const std::size_t type = previous(i);
            enter(valid(type) && tokens_[type].kind == TokenKind::Word && valid(previous(type)) &&
                  equalsWord(tokens_[previous(type)], "as"));
        } else if (isSymbol(t, ")")) {
            leave();
        } else if (equalsWord(t, "by")) {
            const std::size_t p = previous(i);
            if (valid(p) && (equalsWord(tokens_[p], "order") || equalsWord(tokens_[p], "group")))
                set(sortClause_, true);
        } else if (endsClause(t)) {
            set(sortClause_, false);
        }
    }

    bool staysLiteral(std::size_t i) const { return at(typeSize_) || isSortPosition(i); }

private:
    // One bit per nesting level (the statements nest far less deep than 64), so that following the
    // clauses costs no allocation.
    using Levels = std::uint64_t;
    bool at(Levels levels) const { return (levels >> depth_) & 1u; }
    void set(Levels& levels, bool on) {
        levels = on ? levels | (Levels(1) << depth_) : levels & ~(Levels(1) << depth_);
    }
    void enter(bool typeSize) {
        depth_ = std::min(depth_ + 1, 63);
        set(sortClause_, false);
        set(typeSize_, typeSize);
    }
    void leave() { depth_ = std::max(depth_ - 1, 0); }

    bool valid(std::size_t i) const { return i < tokens_.size(); }
    std::size_t previous(std::size_t i) const { return previousSignificant(tokens_, i); }

    bool isSortPosition(std::size_t i) const {
        if (!at(sortClause_) || tokens_[i].text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const std::size_t p = previous(i);
        const std::size_t n = nextSignificant(tokens_, i + 1);
        const bool startsItem = valid(p) && (equalsWord(tokens_[p], "by") || isSymbol(tokens_[p], ","));
        const bool endsItem = !valid(n) || isSymbol(tokens_[n], ",") || isSymbol(tokens_[n], ")") ||
                              isSymbol(tokens_[n], ";") || tokens_[n].kind == TokenKind::Word; // ASC, LIMIT
        return startsItem && endsItem;
    }

    static bool endsClause(const Token& t) {
        static constexpr std::array<std::string_view, 12> words = {"having", "limit",     "offset", "fetch",
                                                                   "union",  "intersect", "except", "minus",
                                                                   "select", "from",      "where",  "window"};
        for (std::string_view word : words)
            if (equalsWord(t, word))
                return true;
        return false;
    }

    const std::vector<Token>& tokens_;
    int depth_ = 0;
    Levels sortClause_ = 0; // inside ORDER BY or GROUP BY
    Levels typeSize_ = 0;   // between the brackets of a type's size
};

} // namespace

AdaptedStatement adaptStatement(const QString& oracleSql, Literals literals) {
    const std::string source = oracleSql.toStdString();
    const std::vector<Token> tokens = tokenize(source);
    const bool parameterize = literals == Literals::Lifted && isDataStatement(tokens);
    const ConcatenationWrapping wrapping = concatenationWrapping(tokens);
    LiteralNumbers literalNumbers(tokens);
    AdaptedStatement out;
    out.sql.reserve(oracleSql.size() + 16);

    // Writes token i and returns the last token it stands for.
    const auto write = [&](std::size_t i) -> std::size_t {
        const Token& t = tokens[i];
        switch (t.kind) {
        case TokenKind::Space:
        case TokenKind::QuotedName:
            out.sql += t.text;
            return i;
        case TokenKind::Text:
            if (t.text.empty()) {
                // Oracle has no empty text: '' is NULL. Blanks keep the word from joining a name, number,
                // '$' or '#' written against the quotes, as in "code=''and".
                const auto joins = [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '$' || c == '#' || static_cast<unsigned char>(c) >= 0x80;
                };
                out.sql += !out.sql.empty() && joins(out.sql.back()) ? " NULL" : "NULL";
                if (i + 1 < tokens.size() && !tokens[i + 1].text.empty() && joins(tokens[i + 1].text.front()))
                    out.sql += ' ';
            } else if (parameterize) {
                out.sql += '?';
                out.parameters.emplace_back(textValue(t.text));
            } else {
                out.sql += '\'';
                out.sql += t.text;
                out.sql += '\'';
            }
            return i;
        case TokenKind::Number:
            if (parameterize && !literalNumbers.staysLiteral(i)) {
                if (auto p = numberParameter(t.text)) {
                    out.sql += '?';
                    out.parameters.push_back(*p);
                    return i;
                }
            }
            out.sql += t.text;
            return i;
        case TokenKind::Symbol:
            // Oracle's NUMBER division does not truncate; "*1.0/" has the precedence and associativity of
            // "/", so only the division changes. A blank keeps "//" from becoming "*1.0/*1.0/", whose "/*"
            // would open a comment.
            if (t.text == "/" && !out.sql.empty() && out.sql.back() == '/')
                out.sql += ' ';
            out.sql += t.text == "/" ? std::string_view("*1.0/") : t.text;
            return i;
        case TokenKind::Word:
            break;
        }
        const std::size_t dot = nextSignificant(tokens, i + 1);
        const bool followedByDot = dot < tokens.size() && isSymbol(tokens[dot], ".");
        const std::size_t after = followedByDot ? nextSignificant(tokens, dot + 1) : tokens.size();
        // Blanks and comments between the words and the dot of a rewritten name stay.
        const auto keepSpaces = [&] {
            for (std::size_t j = i + 1; j < after; ++j)
                if (tokens[j].kind == TokenKind::Space)
                    out.sql += tokens[j].text;
        };
        // The file is the schema SYSADM: "SYSADM." before a name is dropped.
        if (followedByDot && equalsWord(t, "sysadm") && after < tokens.size() &&
            tokens[after].kind == TokenKind::Word) {
            keepSpaces();
            return after - 1;
        }
        // A sequence lives in the file's sequence table: "X.nextval" is a call that takes its next number.
        if (followedByDot && after < tokens.size() && equalsWord(tokens[after], "nextval")) {
            out.sql += "brenvik_nextval(" + sqlTextLiteral(lower(t.text)) + ")";
            keepSpaces();
            return after;
        }
        out.sql += t.text;
        return i;
    };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Space)
            literalNumbers.pass(i);
        if (!wrapping.before.empty())
            out.sql += wrapping.before[i];
        i = write(i);
        if (!wrapping.after.empty())
            out.sql += wrapping.after[i];
    }
    if (listsRowsByRowidInAnOrder(tokens)) {
        const std::size_t end = out.sql.find_last_not_of(" \t\r\n");
        out.sql.insert(end == std::string::npos ? out.sql.size() : end + 1, ",rowid");
    }
    return out;
}

} // namespace brenvik::db::sqlite
