#include "db/DbError.h"

#include "util/Printable.h"

namespace brenvik::db {

DbError::DbError(QString databaseText, QString statement)
    : databaseText_(std::move(databaseText))
    , statement_(std::move(statement)) {
    refresh();
}

DbError::DbError(Kind kind, QString text)
    : kind_(kind)
    , databaseText_(std::move(text)) {
    refresh();
}

DbError DbError::badInput(QString text) {
    return DbError(Kind::BadInput, std::move(text));
}

DbError DbError::io(QString text) {
    return DbError(Kind::Io, std::move(text));
}

// SQLite's SQLITE_INTERRUPT (9) in the primary code; ODBC's SQLSTATE for a cancelled operation.
bool DbError::interrupted() const {
    return (sqliteCode_ && (*sqliteCode_ & 0xff) == 9) || sqlState_ == QLatin1String("HY008");
}

DbError& DbError::setSqliteCode(int code) {
    sqliteCode_ = code;
    refresh();
    return *this;
}

DbError& DbError::setOdbcCodes(QString sqlState, std::optional<int> nativeCode) {
    sqlState_ = std::move(sqlState);
    nativeCode_ = nativeCode;
    refresh();
    return *this;
}

DbError& DbError::addContext(const QString& what) {
    context_.append(what);
    refresh();
    return *this;
}

QString DbError::codesText() const {
    QStringList codes;
    if (sqliteCode_)
        codes.append(QStringLiteral("SQLite result code %1").arg(*sqliteCode_));
    if (!sqlState_.isEmpty())
        codes.append(QStringLiteral("SQLSTATE %1").arg(sqlState_));
    if (nativeCode_)
        codes.append(QStringLiteral("native error %1").arg(*nativeCode_));
    return codes.join(QStringLiteral(", "));
}

QString DbError::message() const {
    QStringList outermostFirst;
    for (auto it = context_.crbegin(); it != context_.crend(); ++it)
        outermostFirst.append(*it);
    QString text = outermostFirst.join(QStringLiteral(", "));
    if (!text.isEmpty())
        text = QStringLiteral("Failed ") + text + QStringLiteral(":\n");
    text += databaseText_;
    if (const QString codes = codesText(); !codes.isEmpty())
        text += QStringLiteral(" (") + codes + QLatin1Char(')');
    if (!statement_.isEmpty())
        text += QStringLiteral("\nStatement: ") + statement_;
    return util::printableMessage(text);
}

void DbError::refresh() {
    what_ = message().toStdString();
}

} // namespace brenvik::db
