#include "db/sqlite/OracleDialect.h"

#include "db/sqlite/OracleDialectConcatenation.h"
#include "db/sqlite/OracleDialectTokens.h"

#include <charconv>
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

// A bare integer that is a whole item of ORDER BY is a column position ("order by 2" sorts by the
// second column): binding it would make it a constant and the sort would be lost, so it stays literal.
// Any other number, a subquery's inside that clause included, is a value like elsewhere. GROUP BY is
// treated alike: SQLite reads a bare integer there as a position too (Oracle would read a constant; the
// system's statements never group by a number).
class SortPositions {
public:
    explicit SortPositions(const std::vector<Token>& tokens)
        : tokens_(tokens) {}

    // Follows the clauses: called for every significant token, in order.
    void pass(std::size_t i) {
        const Token& t = tokens_[i];
        if (isSymbol(t, "(")) {
            inClause_.push_back(false);
        } else if (isSymbol(t, ")")) {
            if (inClause_.size() > 1)
                inClause_.pop_back();
        } else if (equalsWord(t, "by")) {
            const std::size_t p = previousSignificant(tokens_, i);
            if (p < tokens_.size() && (equalsWord(tokens_[p], "order") || equalsWord(tokens_[p], "group")))
                inClause_.back() = true;
        } else if (endsClause(t)) {
            inClause_.back() = false;
        }
    }

    bool isPosition(std::size_t i) const {
        if (!inClause_.back() || tokens_[i].text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        const std::size_t p = previousSignificant(tokens_, i);
        const std::size_t n = nextSignificant(tokens_, i + 1);
        const bool startsItem =
            p < tokens_.size() && (equalsWord(tokens_[p], "by") || isSymbol(tokens_[p], ","));
        const bool endsItem = n == tokens_.size() || isSymbol(tokens_[n], ",") || isSymbol(tokens_[n], ")") ||
                              isSymbol(tokens_[n], ";") ||
                              tokens_[n].kind == TokenKind::Word; // ASC, DESC, LIMIT
        return startsItem && endsItem;
    }

private:
    static bool endsClause(const Token& t) {
        for (std::string_view word : {"having", "limit", "offset", "fetch", "union", "intersect", "except",
                                      "minus", "select", "from", "where", "window"})
            if (equalsWord(t, word))
                return true;
        return false;
    }

    const std::vector<Token>& tokens_;
    std::vector<bool> inClause_{false}; // per nesting level: inside ORDER BY or GROUP BY
};

} // namespace

AdaptedStatement adaptStatement(const QString& oracleSql) {
    const std::string source = oracleSql.toStdString();
    const std::vector<Token> tokens = tokenize(source);
    const bool parameterize = isDataStatement(tokens);
    const ConcatenationWrapping wrapping = concatenationWrapping(tokens);
    SortPositions sortPositions(tokens);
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
                out.sql += "NULL"; // Oracle has no empty text: '' is NULL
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
            if (parameterize && !sortPositions.isPosition(i)) {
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
            // "/", so only the division changes.
            out.sql += t.text == "/" ? std::string_view("*1.0/") : t.text;
            return i;
        case TokenKind::Word:
            break;
        }
        const std::size_t dot = nextSignificant(tokens, i + 1);
        const bool followedByDot = dot < tokens.size() && isSymbol(tokens[dot], ".");
        const std::size_t after = followedByDot ? nextSignificant(tokens, dot + 1) : tokens.size();
        // The file is the schema SYSADM: "SYSADM." before a name is dropped.
        if (followedByDot && equalsWord(t, "sysadm") && after < tokens.size() &&
            tokens[after].kind == TokenKind::Word)
            return after - 1;
        // A sequence lives in the file's sequence table: "X.nextval" is a call that takes its next number.
        if (followedByDot && after < tokens.size() && equalsWord(tokens[after], "nextval")) {
            out.sql += "brenvik_nextval(" + sqlTextLiteral(lower(t.text)) + ")";
            return after;
        }
        out.sql += t.text;
        return i;
    };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != TokenKind::Space)
            sortPositions.pass(i);
        if (!wrapping.before.empty())
            out.sql += wrapping.before[i];
        i = write(i);
        if (!wrapping.after.empty())
            out.sql += wrapping.after[i];
    }
    return out;
}

} // namespace brenvik::db::sqlite
