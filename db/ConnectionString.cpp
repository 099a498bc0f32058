#include "db/ConnectionString.h"

#include "util/Failure.h"
#include "util/Printable.h"

#include <QStringList>

namespace brenvik::db {

namespace {

// OLE DB quoting: a value holding ';', a quote or outer blanks goes between double quotes (single quotes
// when it holds a double quote but no single one), the chosen quote doubled inside.
QString oleDbValue(const QString& value) {
    const bool needsQuotes = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
                             value.contains(QLatin1Char('\'')) || value.trimmed() != value;
    if (!needsQuotes)
        return value;
    const QChar quote = value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\''))
                            ? QLatin1Char('\'')
                            : QLatin1Char('"');
    QString inner = value;
    inner.replace(quote, QString(quote) + quote);
    return quote + inner + quote;
}

} // namespace

QString buildConnectionString(const QString& userId, const QString& password, const QString& dataSource) {
    if (dataSource.contains(QLatin1Char(';')))
        throw util::Refusal(QStringLiteral("Refused data source name \"%1\": it may not contain ';'")
                                .arg(util::printable(dataSource)));
    // The name goes as typed, blanks included (the reader trims them); only a quote in it, which the reader
    // would take for the start of a quoted value, makes it quoted.
    const bool nameHasQuote = dataSource.contains(QLatin1Char('"')) || dataSource.contains(QLatin1Char('\''));
    const QString name = nameHasQuote ? oleDbValue(dataSource) : dataSource;
    return QStringLiteral("Provider=MSDAORA.1;User ID=") + oleDbValue(userId) +
           QStringLiteral(";password =") + oleDbValue(password) + QStringLiteral(";Data Source= ") + name +
           QStringLiteral(";Persist Security Info=False ");
}

ConnectionStringParts parseConnectionString(const QString& text) {
    ConnectionStringParts parts;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const int eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            break;
        // A part without '=' holds no key: skip it rather than read it into the next part's key.
        if (const int semi = text.indexOf(QLatin1Char(';'), i); semi >= 0 && semi < eq) {
            i = semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed().toLower();
        int j = eq + 1;
        while (j < n && text[j] == QLatin1Char(' '))
            ++j;
        QString value;
        if (j < n && (text[j] == QLatin1Char('"') || text[j] == QLatin1Char('\''))) {
            const QChar quote = text[j++];
            while (j < n) {
                if (text[j] == quote) {
                    if (j + 1 < n && text[j + 1] == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text[j++];
            }
            const int semi = text.indexOf(QLatin1Char(';'), j);
            i = semi < 0 ? n : semi + 1;
        } else {
            const int semi = text.indexOf(QLatin1Char(';'), j);
            const int end = semi < 0 ? n : semi;
            value = text.mid(j, end - j).trimmed();
            i = end + 1;
        }
        if (key == QLatin1String("provider"))
            parts.provider = value;
        else if (key == QLatin1String("user id"))
            parts.userId = value;
        else if (key == QLatin1String("password"))
            parts.password = value;
        else if (key == QLatin1String("data source"))
            parts.dataSource = value;
    }
    return parts;
}

} // namespace brenvik::db
