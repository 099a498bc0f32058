#include "db/sqlite/OracleDialect.h"

#include <QRegularExpression>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace brenvik::db::sqlite {

namespace {

enum class TokenKind { Space, Text, QuotedName, Number, Word, Symbol };

struct Token {
    TokenKind kind;
    std::string_view text; // source text; for Text the value between the quotes, '' still doubled
};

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

// ASCII classes, whatever the locale: SQL keywords and names are ASCII, anything above is part of a name.
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isBlank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isWordStart(unsigned char c) {
    return isLetter(c) || c == '_' || c >= 0x80;
}
bool isWordChar(unsigned char c) {
    return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    tokens.reserve(sql.size() / 2);
    std::size_t i = 0;
    const std::size_t n = sql.size();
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
            tokens.push_back({TokenKind::Space, sql.substr(start, i - start)});
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            tokens.push_back({TokenKind::Space, sql.substr(start, i - start)});
        } else if (c == '\'') {
            ++i;
            while (i < n) {
                if (sql[i] == '\'') {
                    if (i + 1 < n && sql[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            tokens.push_back({TokenKind::Text, sql.substr(start + 1, i - start - 1)});
            i = std::min(n, i + 1);
        } else if (c == '"') {
            ++i;
            while (i < n && sql[i] != '"')
                ++i;
            i = std::min(n, i + 1);
            tokens.push_back({TokenKind::QuotedName, sql.substr(start, i - start)});
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(static_cast<unsigned char>(sql[i + 1])))) {
            while (i < n && (isDigit(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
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

bool equalsWord(const Token& t, std::string_view word) {
    if (t.kind != TokenKind::Word || t.text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t.text[i])) != word[i])
            return false;
    return true;
}

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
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

// Index of the next token that is not blank, or tokens.size().
std::size_t nextSignificant(const std::vector<Token>& tokens, std::size_t i) {
    while (i < tokens.size() && tokens[i].kind == TokenKind::Space)
        ++i;
    return i;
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

} // namespace

AdaptedStatement adaptStatement(const QString& oracleSql, Literals literals) {
    const std::string source = oracleSql.toStdString();
    const std::vector<Token> tokens = tokenize(source);
    const bool parameterize = literals == Literals::Lifted && isDataStatement(tokens);
    AdaptedStatement out;
    out.sql.reserve(oracleSql.size() + 16);
    bool inOrderOrGroupBy = false;
    const Token* previousWord = nullptr;

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case TokenKind::Space:
            out.sql += t.text;
            continue;
        case TokenKind::Text:
            if (t.text.empty()) {
                out.sql += "NULL"; // Oracle reads the empty text as NULL
            } else if (parameterize) {
                out.sql += '?';
                out.parameters.emplace_back(textValue(t.text));
            } else {
                out.sql += '\'';
                out.sql += t.text;
                out.sql += '\'';
            }
            continue;
        case TokenKind::Number:
            if (parameterize && !inOrderOrGroupBy) {
                if (auto p = numberParameter(t.text)) {
                    out.sql += '?';
                    out.parameters.push_back(*p);
                    continue;
                }
            }
            out.sql += t.text;
            continue;
        case TokenKind::QuotedName:
            out.sql += t.text;
            continue;
        case TokenKind::Symbol:
            if (t.text == "/") {
                out.sql += "*1.0/"; // same precedence and associativity as "/", so only the division changes
                continue;
            }
            out.sql += t.text;
            continue;
        case TokenKind::Word:
            break;
        }

        // A word: schema prefix, sequence call, or a plain name or keyword.
        const std::size_t dot = nextSignificant(tokens, i + 1);
        const bool followedByDot =
            dot < tokens.size() && tokens[dot].kind == TokenKind::Symbol && tokens[dot].text == ".";
        const std::size_t after = followedByDot ? nextSignificant(tokens, dot + 1) : tokens.size();
        if (followedByDot && equalsWord(t, "sysadm") && after < tokens.size() &&
            tokens[after].kind == TokenKind::Word) {
            i = after - 1; // drop "SYSADM." and go on with the name after it
            continue;
        }
        if (followedByDot && after < tokens.size() && equalsWord(tokens[after], "nextval")) {
            out.sql += "brenvik_nextval(" + sqlTextLiteral(lower(t.text)) + ")";
            i = after;
            continue;
        }
        if (equalsWord(t, "by") && previousWord &&
            (equalsWord(*previousWord, "order") || equalsWord(*previousWord, "group")))
            inOrderOrGroupBy = true;
        else if (equalsWord(t, "having") || equalsWord(t, "limit") || equalsWord(t, "union") ||
                 equalsWord(t, "select") || equalsWord(t, "from") || equalsWord(t, "where"))
            inOrderOrGroupBy = false;
        previousWord = &t;
        out.sql += t.text;
    }
    if (listsRowsByRowidInAnOrder(tokens)) {
        const std::size_t end = out.sql.find_last_not_of(" \t\r\n");
        out.sql.insert(end == std::string::npos ? out.sql.size() : end + 1, ",rowid");
    }
    return out;
}

SequenceCommand sequenceCommand(const QString& oracleSql) {
    static const QRegularExpression create(
        QStringLiteral(
            R"(^\s*create\s+sequence\s+(?:sysadm\s*\.\s*)?([A-Za-z][A-Za-z0-9_$#]*)(?:\s+start\s+with\s+(\d+))?[^;]*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression drop(
        QStringLiteral(R"(^\s*drop\s+sequence\s+(?:sysadm\s*\.\s*)?([A-Za-z][A-Za-z0-9_$#]*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    SequenceCommand command;
    // Most statements are neither: a look at the first word spares them the expressions.
    const QStringView head = QStringView(oracleSql).trimmed();
    if (!head.startsWith(u"create", Qt::CaseInsensitive) && !head.startsWith(u"drop", Qt::CaseInsensitive))
        return command;
    if (auto m = create.match(oracleSql); m.hasMatch()) {
        command.kind = SequenceCommand::Kind::Create;
        command.name = m.captured(1).toLower().toStdString();
        if (!m.captured(2).isEmpty())
            command.startWith = m.captured(2).toLongLong();
    } else if (auto d = drop.match(oracleSql); d.hasMatch()) {
        command.kind = SequenceCommand::Kind::Drop;
        command.name = d.captured(1).toLower().toStdString();
    }
    return command;
}

} // namespace brenvik::db::sqlite
