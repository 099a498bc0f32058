#pragma once

#include <QString>
#include <string>
#include <variant>
#include <vector>

namespace brenvik::db::sqlite {

// The Oracle statements of the system, adapted to SQLite. This is the one place where the dialect differs:
// - "SYSADM." before a name is dropped: the database file is the schema SYSADM;
// - "X.nextval" becomes a call of the persistent sequence X;
// - Oracle's empty text '' is NULL, and "||" treats NULL as the empty text;
// - "/" divides without truncating, as Oracle's NUMBER division does;
// - a bare integer that is a whole ORDER BY or GROUP BY item is a column position, not a value;
// - CREATE SEQUENCE and DROP SEQUENCE act on the file's sequence table.
// NVL, TO_DATE and the dictionary views DBA_TABLES and dba_tab_columns are provided by the connection.
//
// For speed, the text values and numbers of a SELECT, INSERT, UPDATE or DELETE are lifted out as bound
// parameters, so that statements of one shape share one compiled statement. This changes no result.
struct AdaptedStatement {
    using Parameter = std::variant<std::string, long long, double>;
    std::string sql; // UTF-8, with '?' where a parameter is bound
    std::vector<Parameter> parameters;
};

AdaptedStatement adaptStatement(const QString& oracleSql);

// CREATE SEQUENCE / DROP SEQUENCE, recognised before adaptation. Options come in any order; those the file's
// sequence cannot honour (INCREMENT BY other than 1, CYCLE) throw DbError, as does a malformed statement.
struct SequenceCommand {
    enum class Kind { None, Create, Drop };
    Kind kind = Kind::None;
    std::string name; // lower case
    long long startWith = 1;
};
SequenceCommand sequenceCommand(const QString& oracleSql);

} // namespace brenvik::db::sqlite
