#include "session/Settings.h"

#include "db/DbError.h"

#include <QDir>
#include <QSettings>

namespace brenvik::session {

Settings Settings::load() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvik"),
                    QStringLiteral("brenvik"));
    Settings settings;
    settings.userId = store.value(QStringLiteral("database/userId"), settings.userId).toString();
    settings.dataDirectory = withHome(store.value(QStringLiteral("database/dataDirectory")).toString());
    settings.engine = store.value(QStringLiteral("process/engine"), settings.engine).toString();
    return settings;
}

QString withHome(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString Settings::dataDirectoryOrCurrent() const {
    return dataDirectory.isEmpty() ? QDir::currentPath() : dataDirectory;
}

std::optional<Engine> engineNamed(const QString& name) {
    if (name.compare(QLatin1String("described"), Qt::CaseInsensitive) == 0)
        return Engine::Described;
    if (name.compare(QLatin1String("bulk"), Qt::CaseInsensitive) == 0)
        return Engine::Bulk;
    return std::nullopt;
}

Engine Settings::processEngine() const {
    if (const auto named = engineNamed(engine))
        return *named;
    throw db::DbError(
        QStringLiteral("The setting process/engine is \"%1\": it must be described or bulk").arg(engine));
}

QString passwordFromEnvironment() {
    return qEnvironmentVariable("BRENVIK_PASSWORD");
}

} // namespace brenvik::session
