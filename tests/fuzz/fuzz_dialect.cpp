// The embedded backend's adaptation of Oracle statements. Whatever the text: literals, quoted names and
// comments come out unchanged (a literal either kept or lifted out as a bound value equal to it), the
// adaptation adds no statement separator and no placeholder beyond its parameters, a text that compiles
// holds one statement, and nothing but the database layer's own error is thrown.
#include "FuzzInput.h"
#include "db/DbError.h"
#include "db/sqlite/OracleDialect.h"
#include "db/sqlite/OracleFunctions.h"
#include "db/sqlite/StatementCache.h"

#include <charconv>
#include <cstdio>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace brenvik;
using db::sqlite::AdaptedStatement;

namespace {

// What a statement text holds that adaptation must keep, read with the lexical rules of Oracle and
// SQLite alike: '...' with '' inside, "...", -- to the end of the line, /* to */.
struct Contents {
    std::vector<std::string> comments;
    std::vector<std::string> quotedNames;
    std::vector<std::string> values; // texts and numbers in order, a placeholder standing for its parameter
    int placeholders = 0;            // '?' outside literals
    int statements = 0;              // runs of tokens between ';', blanks and comments aside
    bool unterminated = false;       // a literal or quoted name runs to the end of the text
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$' ||
           c == '#' || static_cast<unsigned char>(c) >= 0x80;
}

// A number in one spelling whatever its literal: 007 and 7, 1.50 and 1.5 are the same value.
std::string canonicalNumber(const std::string& literal) {
    const char* end = literal.data() + literal.size();
    if (literal.find_first_of(".eE") == std::string::npos) {
        long long value = 0;
        if (auto r = std::from_chars(literal.data(), end, value); r.ec == std::errc() && r.ptr == end)
            return "n" + std::to_string(value);
    } else {
        double value = 0;
        if (auto r = std::from_chars(literal.data(), end, value); r.ec == std::errc() && r.ptr == end) {
            char text[32];
            std::snprintf(text, sizeof text, "n%.17g", value);
            return text;
        }
    }
    return "n" + literal;
}

std::string parameterValue(const AdaptedStatement::Parameter& parameter) {
    if (const auto* text = std::get_if<std::string>(&parameter))
        return "t" + *text;
    if (const auto* integer = std::get_if<long long>(&parameter))
        return "n" + std::to_string(*integer);
    char text[32];
    std::snprintf(text, sizeof text, "n%.17g", std::get<double>(parameter));
    return text;
}

// Reads a statement; in an adapted one (parameters given) '?' stands for the next parameter, and the
// "1.0" of "*1.0/" and the sequence name of "brenvik_nextval('x')" are the adaptation's own.
Contents read(const std::string& sql, const std::vector<AdaptedStatement::Parameter>* parameters) {
    Contents contents;
    std::size_t next = 0;
    bool inStatement = false;
    const std::size_t n = sql.size();
    auto afterNextvalCall = [&](std::size_t at) {
        static const std::string call = "brenvik_nextval(";
        return at >= call.size() && sql.compare(at - call.size(), call.size(), call) == 0;
    };
    for (std::size_t i = 0; i < n;) {
        const char c = sql[i];
        const std::size_t start = i;
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
            contents.comments.push_back(sql.substr(start, i - start));
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const std::size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            contents.comments.push_back(sql.substr(start, i - start));
            continue;
        }
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
            continue;
        }
        if (c == ';') {
            inStatement = false;
        } else if (!inStatement) {
            inStatement = true;
            ++contents.statements;
        }
        if (c == '\'') {
            std::string value;
            for (++i;; ++i) {
                if (i >= n) {
                    contents.unterminated = true;
                    break;
                }
                if (sql[i] == '\'' && !(i + 1 < n && sql[i + 1] == '\''))
                    break;
                value += sql[i];
                if (sql[i] == '\'')
                    ++i;
            }
            i = std::min(n, i + 1);
            if (!value.empty() && !(parameters && afterNextvalCall(start))) // '' is NULL, not a value
                contents.values.push_back("t" + value);
        } else if (c == '"') {
            const std::size_t end = sql.find('"', i + 1);
            contents.unterminated = contents.unterminated || end == std::string::npos;
            i = end == std::string::npos ? n : end + 1;
            contents.quotedNames.push_back(sql.substr(start, i - start));
        } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(sql[i + 1]))) {
            while (i < n && (isDigit(sql[i]) || sql[i] == '.'))
                ++i;
            if (i < n && (sql[i] == 'e' || sql[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < n && (sql[j] == '+' || sql[j] == '-'))
                    ++j;
                if (j < n && isDigit(sql[j]))
                    for (i = j; i < n && isDigit(sql[i]);)
                        ++i;
            }
            const std::string literal = sql.substr(start, i - start);
            const bool divisionsOwn =
                parameters && literal == "1.0" && i < n && sql[i] == '/' && !(i + 1 < n && sql[i + 1] == '*');
            if (!divisionsOwn)
                contents.values.push_back(canonicalNumber(literal));
        } else if (isWordChar(c) && !isDigit(c) && c != '$' && c != '#') {
            while (i < n && isWordChar(sql[i]))
                ++i;
        } else {
            ++i;
            if (c == '?') {
                ++contents.placeholders;
                if (parameters && next < parameters->size())
                    contents.values.push_back(parameterValue((*parameters)[next++]));
            }
        }
    }
    return contents;
}

sqlite3* memory = nullptr;
db::sqlite::StatementCache* cache = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* schema = "create table t (code TEXT, f TEXT, q NUMBER, d DATE);"
                         "create table trnmast (trn_clientcd TEXT, trn_scrip TEXT, trn_qty NUMBER, "
                         "trn_date DATE, jdflag1 TEXT, fund_flag TEXT);";
    if (sqlite3_open(":memory:", &memory) != SQLITE_OK ||
        db::sqlite::installOracleFunctions(memory) != SQLITE_OK ||
        sqlite3_exec(memory, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    cache = new db::sqlite::StatementCache(memory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString oracle = fuzz::text(data, size);
    AdaptedStatement adapted;
    try {
        db::sqlite::sequenceCommand(oracle);
        adapted = db::sqlite::adaptStatement(oracle);
    } catch (const db::DbError&) {
        return 0;
    } catch (...) {
        fuzz::fail("adapting throws only DbError", {oracle});
    }
    const QString sqlite = QString::fromStdString(adapted.sql);
    const Contents before = read(oracle.toStdString(), nullptr);
    const Contents after = read(adapted.sql, &adapted.parameters);
    QString error;
    sqlite3_stmt* compiled = cache->get(adapted.sql, error);
    // SQLite reads a named parameter with its "(...)" whole (":x('a)" or "@x(?)"), quotes and marks and all.
    const bool namedParameter = adapted.sql.find_first_of(":$@#") != std::string::npos;
    if (before.unterminated) {
        // The database refuses such a text; what the adaptation writes after the open quote is not read.
        fuzz::require(after.unterminated && (!compiled || namedParameter),
                      "an unterminated literal or name stays unterminated", {oracle, sqlite});
        return 0;
    }
    fuzz::require(after.comments == before.comments, "comments come out unchanged", {oracle, sqlite});
    fuzz::require(after.quotedNames == before.quotedNames, "quoted names come out unchanged",
                  {oracle, sqlite});
    fuzz::require(after.placeholders - before.placeholders == int(adapted.parameters.size()),
                  "one placeholder for each bound value", {oracle, sqlite});
    // A '?' or a sequence call written as the adaptation writes it (no Oracle statement has either) leaves
    // unknown which values are the text's own.
    const bool ownMarks = before.placeholders > 0 || oracle.contains(QLatin1String("brenvik_nextval("));
    fuzz::require(ownMarks || after.values == before.values,
                  "the bound values equal the literals they replaced", {oracle, sqlite});
    // The wrapping of "||" may close an operand it found unclosed after a trailing ';' (such a text does
    // not compile either way; the check that follows holds for it too).
    const bool concatenates = oracle.contains(QLatin1String("||"));
    fuzz::require(concatenates || (after.statements <= 1) == (before.statements <= 1),
                  "one statement stays one statement", {oracle, sqlite});
    if (compiled) {
        fuzz::require(before.statements <= 1, "a text that compiles holds one statement", {oracle, sqlite});
        fuzz::require(namedParameter ||
                          sqlite3_bind_parameter_count(compiled) >= int(adapted.parameters.size()),
                      "every bound value has its placeholder", {oracle, sqlite});
    }
    return 0;
}
