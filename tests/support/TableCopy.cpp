/*
 * Moves a table from an embedded database to a server by reading it whole, working out a server
 * type for each column and writing the rows back as SQL text. The types depend on the values as
 * well as on the declarations, so the rows are held in memory before the table is created. One
 * function writes values both for the inserts and for the sorted dump.
 */
#include "support/TableCopy.h"

#include "db/Quoting.h"

#include <algorithm>

namespace brenvik::test {

namespace {

// The quotes keep the kinds apart: the text 1 comes out as '1', the number 1 as 1, and a text NULL
// cannot be mistaken for a null.
QString literal(const db::Value& value) {
    if (value.isNull())
        return QStringLiteral("NULL");
    return value.isText() ? db::quotedLiteral(value.toText()) : value.toText();
}

bool isDateColumn(const QString& column) {
    const QString name = column.toUpper();
    return name.endsWith(QLatin1String("DATE")) && name != QLatin1String("REPDATE");
}

// The date test comes first, then a text outweighs the declaration: a column declared INTEGER that
// holds 5 and 'A' becomes VARCHAR, since NUMERIC would refuse the 'A'.
QString serverType(const QString& column, const QString& declared, const db::ResultSet& rows, int position) {
    if (isDateColumn(column))
        return QStringLiteral("TIMESTAMP(0)");
    const auto any = [&](bool (db::Value::*kind)() const) {
        for (std::size_t r = 0; r < rows.rowCount(); ++r)
            if ((rows.row(r)[static_cast<std::size_t>(position)].*kind)())
                return true;
        return false;
    };
    if (any(&db::Value::isText)) // the file keeps a text in a column of any type
        return QStringLiteral("VARCHAR");
    const QString type = declared.toUpper();
    const bool numeric = type.contains(QLatin1String("INT")) || type.contains(QLatin1String("REAL")) ||
                         type.contains(QLatin1String("NUM"));
    return numeric || any(&db::Value::isNumber) ? QStringLiteral("NUMERIC") : QStringLiteral("VARCHAR");
}

} // namespace

void copyTable(db::Connection& embedded, db::Connection& server, const QString& table) {
    const db::ResultSet rows = embedded.query(QStringLiteral("select rowid, * from SYSADM.") + table);
    db::ResultSet declared = embedded.query(
        QStringLiteral("select 'NUMERIC' union all select * from (select type from pragma_table_info('%1') "
                       "order by cid)")
            .arg(db::quoted(table)));
    QStringList columns;
    for (int c = 0; c < rows.columns().size(); ++c, declared.MoveNext())
        columns.append(rows.columns()[c] + QLatin1Char(' ') +
                       serverType(rows.columns()[c], declared.field(0).toText(), rows, c));
    server.execute(
        QStringLiteral("CREATE TABLE SYSADM.%1 (%2)").arg(table, columns.join(QStringLiteral(", "))));
    constexpr std::size_t rowsPerInsert = 500;
    // 1200 rows go out as 500, 500 and 200; an empty table sends no INSERT, because VALUES needs
    // at least one row.
    for (std::size_t first = 0; first < rows.rowCount(); first += rowsPerInsert) {
        QStringList values;
        for (std::size_t r = first; r < std::min(rows.rowCount(), first + rowsPerInsert); ++r) {
            QStringList fields;
            for (const db::Value& value : rows.row(r))
                fields.append(literal(value));
            values.append(QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        server.execute(
            QStringLiteral("INSERT INTO SYSADM.%1 (%2) VALUES %3")
                .arg(table, rows.columns().join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    }
}

QStringList sortedRows(db::Connection& connection, const QString& table) {
    QStringList dump;
    const db::ResultSet result = connection.query(QStringLiteral("select * from SYSADM.") + table);
    for (std::size_t r = 0; r < result.rowCount(); ++r) {
        const std::vector<db::Value> row = result.row(r);
        QStringList fields;
        for (const db::Value& value : row)
            fields.append(literal(value));
        dump.append(fields.join(QLatin1Char('|')));
    }
    // The query has no ORDER BY and so promises no order.
    dump.sort();
    return dump;
}

} // namespace brenvik::test
