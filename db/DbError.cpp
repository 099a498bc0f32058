/*
 * Holds a database failure's codes and statement and formats them for the message. The constructor
 * and both setters call refresh() once the new values are stored, and details() builds its text
 * from those fields.
 */
#include "db/DbError.h"

namespace brenvik::db {

DbError::DbError(QString databaseText, QString statement)
    : util::Failure(std::move(databaseText))
    , statement_(std::move(statement)) {
    refresh();
}

// SQLite's SQLITE_INTERRUPT (9) in the primary code; ODBC's SQLSTATE for a cancelled operation.
bool DbError::interrupted() const {
    // The low byte is the primary code: extended code 261 gives 5, so it is not an interrupt.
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

std::shared_ptr<const util::Failure> DbError::copy() const {
    // Built as a DbError, so the codes and statement survive in the copy.
    return std::make_shared<DbError>(*this);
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

QString DbError::details() const {
    // Stays empty without codes or statement; code 5 alone gives " (SQLite result code 5)".
    QString text;
    if (const QString codes = codesText(); !codes.isEmpty())
        text += QStringLiteral(" (") + codes + QLatin1Char(')');
    if (!statement_.isEmpty())
        text += QStringLiteral("\nStatement: ") + statement_;
    return text;
}

} // namespace brenvik::db
