/*
 * Checks and prepares the three parts of an ODBC login before Qt joins them into a connect string.
 * applyLogin() checks the data source name first, so a refused name leaves the QSqlDatabase
 * unchanged, and then braces the credentials where needed.
 */
#include "db/odbc/OdbcLogin.h"

#include "util/Failure.h"
#include "util/Printable.h"

namespace brenvik::db::odbc {

namespace {

void requirePlainDataSourceName(const QString& name) {
    static const QString forbidden = QStringLiteral("[]{}(),;?*=!@\\");
    for (const QChar c : name) {
        if (forbidden.contains(c))
            throw util::Refusal(
                QStringLiteral("Refused ODBC data source name \"%1\": it may not contain '%2'")
                    .arg(util::printable(name), util::printable(c)));
    }
    for (const char* marker : {".dsn", "DRIVER=", "SERVER="}) {
        if (name.contains(QLatin1String(marker), Qt::CaseInsensitive))
            throw util::Refusal(
                QStringLiteral("Refused ODBC data source name \"%1\": it may not contain \"%2\"")
                    .arg(util::printable(name), QLatin1String(marker)));
    }
}

bool needsBraces(const QString& value) {
    for (const QChar c : value) {
        if (c == QLatin1Char(';') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('='))
            return true;
    }
    // Spaces at either end also call for braces; an empty value does not, so an empty user ID
    // stays empty.
    return value.trimmed() != value;
}

} // namespace

// For example, a}b;c becomes {a}}b;c}: the doubled brace is read as one character of the value,
// and only the last brace closes it.
QString braced(const QString& value) {
    QString inner = value;
    inner.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + inner + QLatin1Char('}');
}

void applyLogin(QSqlDatabase& db, const QString& dataSourceName, const QString& userId,
                const QString& password) {
    requirePlainDataSourceName(dataSourceName);
    db.setDatabaseName(dataSourceName);
    // Empty credentials are left out, so that those stored with the data source apply.
    db.setUserName(needsBraces(userId) ? braced(userId) : userId);
    db.setPassword(password.isEmpty() ? QString() : braced(password));
}

} // namespace brenvik::db::odbc
