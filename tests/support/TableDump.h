#pragma once

#include "db/Connection.h"
#include "db/Quoting.h"

#include <QStringList>
#include <QTest>

namespace brenvik::test {

// Every row of a table with its row identifier, in row identifier order, every column written with its
// kind (NULL, a number, a 'text'), so that two tables compare row for row and column for column.
inline QStringList tableDump(db::Connection& connection, const QString& table) {
    QStringList rows;
    db::ResultSet result =
        connection.query(QStringLiteral("select rowid,* from SYSADM.%1 order by rowid").arg(table));
    for (; !result.isEOF(); result.MoveNext()) {
        QStringList fields;
        for (int c = 0; c < result.columns().size(); ++c) {
            const db::Value& value = result.field(c);
            fields.append(value.isNull()   ? QStringLiteral("NULL")
                          : value.isText() ? db::quotedLiteral(value.toText())
                                           : value.toText());
        }
        rows.append(fields.join(QLatin1Char('|')));
    }
    return rows;
}

// The next value of every sequence of an embedded database.
inline QStringList sequenceDump(db::Connection& connection) {
    QStringList rows;
    db::ResultSet result = connection.query(QStringLiteral("select name, last_value from brenvik_sequences"));
    for (; !result.isEOF(); result.MoveNext())
        rows.append(result.field(0).toText() + QLatin1Char('=') + result.field(1).toText());
    return rows;
}

// Fails at the first row where the two dumps differ, showing both.
inline bool sameRows(const QStringList& described, const QStringList& bulk, const char* what) {
    for (qsizetype i = 0; i < std::max(described.size(), bulk.size()); ++i) {
        const QString left = i < described.size() ? described[i] : QStringLiteral("<no row>");
        const QString right = i < bulk.size() ? bulk[i] : QStringLiteral("<no row>");
        if (left != right) {
            qWarning("%s differ at row %lld:\n  described: %s\n  bulk:      %s", what,
                     static_cast<long long>(i), qPrintable(left), qPrintable(right));
            return false;
        }
    }
    return true;
}

} // namespace brenvik::test
