#include "db/Settings.h"

#include <QDir>
#include <QSettings>

namespace brenvik::db {

Settings Settings::load() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvik"),
                    QStringLiteral("brenvik"));
    Settings settings;
    settings.userId = store.value(QStringLiteral("database/userId"), settings.userId).toString();
    settings.dataDirectory = store.value(QStringLiteral("database/dataDirectory")).toString();
    return settings;
}

QString Settings::dataDirectoryOrCurrent() const {
    return dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory;
}

QString passwordFromEnvironment() {
    return qEnvironmentVariable("BRENVIK_PASSWORD");
}

} // namespace brenvik::db
