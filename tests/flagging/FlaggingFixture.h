#pragma once

// Shared by the flagging tests: a window's flagging context over a test database, a statement recorder,
// and trade rows written and read back as short texts ("day qty flag"), so a case reads as its rows.

#include "db/Decimal.h"
#include "flagging/FlaggingContext.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>
#include <QStringList>

namespace brenvik::test::flagging {

inline const QString reportTag = QStringLiteral("01-04-2022-30-04-2022");

// What the window gives a flagging call: its connection, the date boxes, and its SqlText, which keeps the
// last text a split built.
struct Window {
    explicit Window(db::Connection& connection)
        : context{connection, [this] { return tag; }, [this](const QString& sql) { sqlText = sql; }} {}
    QString tag = reportTag;
    QString sqlText;
    brenvik::flagging::FlaggingContext context;
};

// Every statement and query sent while it lives, as the caller built it.
class Recorder {
public:
    explicit Recorder(db::Connection& connection)
        : connection_(connection) {
        connection_.setTraceHook([this](const QString& sql) { sent.append(sql); });
    }
    ~Recorder() { connection_.setTraceHook({}); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    QStringList sent;

private:
    db::Connection& connection_;
};

// "-" stands for NULL in the row texts.
inline QString sqlValue(const QString& token, bool text) {
    if (token == QLatin1String("-"))
        return QStringLiteral("NULL");
    return text ? QLatin1Char('\'') + token + QLatin1Char('\'') : token;
}

// "2" is 2 April 2022 at midnight, "2@10:30:00" the same day at that time, as the tables store dates.
inline QString storedDate(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('@'));
    return QStringLiteral("'2022-04-%1 %2'")
        .arg(parts[0].toInt(), 2, 10, QLatin1Char('0'))
        .arg(parts.size() > 1 ? parts[1] : QStringLiteral("00:00:00"));
}

inline QStringList rowTexts(const QString& rows) {
    QStringList result;
    for (const QString& row : rows.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        result.append(row.simplified());
    return result;
}

// The rows a query returns, each as its fields' texts joined by blanks ("-" for NULL), rows by "; ".
inline QString rowsText(db::Connection& connection, const QString& sql) {
    db::ResultSet result = connection.query(sql);
    QStringList rows;
    for (; !result.isEOF(); result.MoveNext()) {
        QStringList fields;
        for (int i = 0; i < result.columns().size(); ++i)
            fields.append(result.field(i).isNull() ? QStringLiteral("-") : result.field(i).toText());
        rows.append(fields.join(QLatin1Char(' ')));
    }
    return rows.join(QStringLiteral("; "));
}

// The texts with "@qty@" replaced by the rowid of the row of the table with that quantity; read before a
// call changes any row.
inline QStringList withRowIds(TestDatabase& db, const QString& table, QStringList texts) {
    static const QRegularExpression marker(QStringLiteral("@(-?\\d+)@"));
    for (QString& text : texts)
        for (QRegularExpressionMatch m = marker.match(text); m.hasMatch(); m = marker.match(text))
            text.replace(m.captured(0),
                         db.scalar(QStringLiteral("select rowid from SYSADM.%1 where trn_qty=%2")
                                       .arg(table, m.captured(1))));
    return texts;
}

// The split's insert among the texts sent, which the window's SqlText keeps; empty when none was cut.
inline QString splitText(const QStringList& texts) {
    return texts.filter(QRegularExpression(QStringLiteral("^ insert into "))).value(0);
}

// The exact sum of the quantity column over the rows a query returns; NULL adds nothing, as in SUM.
inline db::Decimal exactSum(db::Connection& connection, const QString& sql) {
    db::ResultSet result = connection.query(sql);
    db::Decimal sum = 0;
    for (; !result.isEOF(); result.MoveNext())
        if (!result.field(0).isNull())
            sum += result.field(0).toNumber();
    return sum;
}

} // namespace brenvik::test::flagging
