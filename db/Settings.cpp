/*
 * Loads the operator's settings from an INI file, resolving a leading ~ in the data directory, and
 * reads the password separately from the environment.
 */
#include "db/Settings.h"

#include <QDir>
#include <QSettings>

namespace brenvik::db {

Settings Settings::load() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvik"),
                    QStringLiteral("brenvik"));
    Settings settings;
    // A missing key leaves the default user in place.
    settings.userId = store.value(QStringLiteral("database/userId"), settings.userId).toString();
    settings.dataDirectory = withHome(store.value(QStringLiteral("database/dataDirectory")).toString());
    return settings;
}

QString withHome(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) keeps the slash, so ~/data becomes the home path plus /data; a form such as
    // ~other/data is returned unchanged.
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString Settings::dataDirectoryOrCurrent() const {
    return dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory;
}

QString passwordFromEnvironment() {
    return qEnvironmentVariable("BRENVIK_PASSWORD");
}

} // namespace brenvik::db
