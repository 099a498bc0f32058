/*
 * Turns ODBC failures into DbError. The three public error functions find a handle and a fallback
 * QSqlError and pass both to diagnosed(), which walks the handle's diagnostic records, joins their
 * texts and masks passwords in them through withoutConnectSecrets(). The records must be read
 * before another ODBC call on the same handle replaces them.
 */
#include "db/odbc/OdbcErrors.h"

#include "db/odbc/OdbcFields.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlResult>
#include <sql.h>
#include <sqlext.h>

namespace brenvik::db::odbc {

namespace {

// Qt hands out its ODBC handles as a variant holding the SQLHANDLE.
SQLHANDLE handleOf(const QVariant& handle) {
    // Any other variant gives a null handle, for which diagnosed() skips the records and uses Qt's
    // error.
    return handle.isValid() && handle.metaType() == QMetaType::fromType<SQLHANDLE>()
               ? *static_cast<const SQLHANDLE*>(handle.constData())
               : SQL_NULL_HANDLE;
}

// The diagnostic records of a handle: their texts one per line, and the first record's codes.
DbError diagnosed(SQLSMALLINT handleType, SQLHANDLE handle, const QSqlError& qtError, const QString& sql) {
    QStringList texts;
    QString sqlState;
    std::optional<int> nativeCode;
    for (SQLSMALLINT record = 1; handle != SQL_NULL_HANDLE; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, nullptr, 0, &length)))
            break;
        // The call above asked only for the length; this one fills a buffer with one byte more for
        // the terminator, which truncate() then cuts off.
        QByteArray text(length + 1, '\0');
        SQLGetDiagRec(handleType, handle, record, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                      static_cast<SQLSMALLINT>(text.size()), &length);
        text.truncate(qMin<qsizetype>(length, text.size() - 1));
        texts.append(QString::fromUtf8(text).trimmed());
        if (record == 1) {
            sqlState = QString::fromLatin1(reinterpret_cast<const char*>(state));
            nativeCode = native;
        }
    }
    texts.removeAll(QString());
    // Without any text from the records, the words come from qtError, and a native code is set
    // only where Qt's code parses as an integer.
    if (texts.isEmpty()) {
        DbError error(serverText(qtError), sql);
        bool ok = false;
        const int code = qtError.nativeErrorCode().toInt(&ok);
        return ok ? error.setOdbcCodes(QString(), code) : error;
    }
    DbError error(withoutConnectSecrets(texts.join(QLatin1Char('\n'))), sql);
    error.setOdbcCodes(sqlState, nativeCode);
    return error;
}

} // namespace

DbError statementError(const QSqlQuery& query, const QString& sql) {
    return diagnosed(SQL_HANDLE_STMT, handleOf(query.result()->handle()), query.lastError(), sql);
}

DbError connectionError(const QSqlDatabase& db, const QString& statement) {
    return diagnosed(SQL_HANDLE_DBC, handleOf(db.driver()->handle()), db.lastError(), statement);
}

DbError handleError(short handleType, void* handle, const QString& statement) {
    return diagnosed(handleType, handle,
                     QSqlError(QStringLiteral("The ODBC driver reported a failure without a message")),
                     statement);
}

QString withoutConnectSecrets(const QString& text) {
    static const QRegularExpression attribute(QStringLiteral(R"(\b(?:pwd|password)\s*=\s*)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    // Copies the text up to each value, writes three asterisks for the value and goes on behind
    // it. DSN=x;PWD={a}}b;c};UID=u becomes DSN=x;PWD=***;UID=u: the doubled brace is stepped over
    // as a pair, and the semicolon inside the braces does not end the value. A value whose closing
    // brace or quote never comes is masked to the end of the text.
    for (auto match = attribute.match(text); match.hasMatch(); match = attribute.match(text, from)) {
        qsizetype end = match.capturedEnd();
        result += QStringView(text).mid(from, end - from);
        const QChar open = end < text.size() ? text[end] : QChar();
        const QChar close = open == QLatin1Char('{') ? QLatin1Char('}') : open;
        if (open == QLatin1Char('{') || open == QLatin1Char('"') || open == QLatin1Char('\'')) {
            // To the closing brace or quote; a doubled one stands for itself inside the value.
            for (++end; end < text.size(); ++end) {
                if (text[end] != close)
                    continue;
                if (end + 1 < text.size() && text[end + 1] == close)
                    ++end;
                else {
                    ++end;
                    break;
                }
            }
        } else {
            // A bare value may hold spaces, so only a semicolon or the end of the text ends it.
            while (end < text.size() && text[end] != QLatin1Char(';'))
                ++end;
        }
        result += QLatin1String("***");
        from = end;
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace brenvik::db::odbc
