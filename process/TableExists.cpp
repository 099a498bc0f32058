/*
 * Looks a name up in the dictionary's list of columns, where a table has a row for each column, so
 * one row or many means it exists.
 */
#include "process/TableExists.h"

#include "db/Quoting.h"

namespace brenvik::process {

bool TableExists(db::Connection& connection, const QString& table, const QString& owner) {
    const QString sql = QStringLiteral("select table_name from dba_tab_columns where table_name=upper('") +
                        db::quoted(table) + QStringLiteral("')") + QStringLiteral("  and owner=upper('") +
                        db::quoted(owner) + QStringLiteral("') ");
    const db::ResultSet result = connection.query(sql);
    // A result without rows is at its end and its beginning at once.
    return !result.isEOF() || !result.isBOF();
}

} // namespace brenvik::process
