#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

namespace brenvik::test {

// The statements a --trace file holds, in the order sent: one line of it is one JSON string.
inline QStringList readTrace(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList sent;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            sent << QJsonDocument::fromJson("[" + line + "]").array().at(0).toString();
    return sent;
}

} // namespace brenvik::test
