#pragma once

#include <QString>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace brenvik::db::sqlite {

// The Oracle statements of the system, adapted to SQLite. This is the one place where the dialect differs,
// each rule for the reason given:
// - "SYSADM." before a name is dropped: the database file is the schema SYSADM;
// - "X.nextval" becomes a call that takes the next number of the sequence X: SQLite has no sequences, so
//   the file keeps them in a table, where a number handed out is never handed out again;
// - the empty text '' is NULL: Oracle has no empty text;
// - "||" treats a NULL operand as the empty text and gives NULL for an empty result, as Oracle's does
//   (SQLite's gives NULL as soon as one operand is NULL);
// - "/" divides without truncating, as Oracle's NUMBER division does (SQLite divides integers as such);
// - CREATE SEQUENCE and DROP SEQUENCE act on the file's sequence table, for the same reason as nextval.
// NVL, TO_DATE and the dictionary views DBA_TABLES and dba_tab_columns are provided by the connection.
//
// - a query that lists row identifiers ("select rowid, ...") in an order: rows that tie on the order's
//   keys come in rowid order, as Oracle's index scans return them, so the leg lists of one trade date are
//   walked oldest row first however the query is planned.
//
// For speed, the text values and numbers of a SELECT, INSERT, UPDATE or DELETE are lifted out as bound
// parameters, so that statements of one shape share one compiled statement. This changes no result: the
// numbers SQLite reads as part of the shape (a sort position such as "order by 2", the size in
// "NUMBER(10,2)") stay in the text. A statement the caller prepares with its own markers ('?') keeps its
// literals in place instead.
struct AdaptedStatement {
    using Parameter = std::variant<std::string, long long, double>;
    std::string sql; // UTF-8, with '?' where a parameter is bound
    std::vector<Parameter> parameters;
};

enum class Literals { Lifted, InPlace };
AdaptedStatement adaptStatement(const QString& oracleSql, Literals literals = Literals::Lifted);

// CREATE SEQUENCE / DROP SEQUENCE, recognised before adaptation. Options come in any order; those the file's
// sequence cannot honour (INCREMENT BY other than 1, CYCLE) throw DbError, as does a malformed statement.
struct SequenceCommand {
    enum class Kind { None, Create, Drop };
    Kind kind = Kind::None;
    std::string name; // lower case
    long long startWith = 1;
};
SequenceCommand sequenceCommand(const QString& oracleSql);
// Carries out a CREATE or DROP SEQUENCE on the file's sequence table; false for any other statement.
// Throws DbError, with the statement as given.
bool runSequenceCommand(sqlite3* db, const QString& oracleSql);

} // namespace brenvik::db::sqlite
