/*
 * Reads the operator's settings from the per-user INI file and fetches the password separately
 * from the environment. Loading accepts any engine text; the name is checked only when
 * processEngine is called, so a bad one surfaces there as a refusal.
 */
#include "session/Settings.h"

#include "util/Failure.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace brenvik::session {

Settings Settings::load() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brenvik"),
                    QStringLiteral("brenvik"));
    Settings settings;
    // The struct's own default is passed as the fallback, so a missing key leaves it as it was.
    settings.userId = store.value(QStringLiteral("database/userId"), settings.userId).toString();
    settings.dataDirectory = withHome(store.value(QStringLiteral("database/dataDirectory")).toString());
    settings.engine = store.value(QStringLiteral("process/engine"), settings.engine).toString();
    return settings;
}

QString withHome(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // Only the "~" is dropped and the slash kept: with home /home/op, "~/data" becomes
    // /home/op/data. A form such as "~other/data" is returned unchanged.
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
    throw util::Refusal(
        QStringLiteral("The setting process/engine is \"%1\": it must be described or bulk").arg(engine));
}

QString passwordFromEnvironment() {
    // A variable that is set but empty still wins: the result is empty and the password file is
    // not looked at.
    if (qEnvironmentVariableIsSet("BRENVIK_PASSWORD"))
        return qEnvironmentVariable("BRENVIK_PASSWORD");
    const QString path = qEnvironmentVariable("BRENVIK_PASSWORD_FILE");
    if (path.isEmpty())
        return {};
    QFile file(path);
    // A password is one short line: what lies past the first line end is not read.
    constexpr qint64 longestLine = 4096;
    if (!file.open(QIODevice::ReadOnly))
        throw util::Refusal(
            QStringLiteral("BRENVIK_PASSWORD_FILE: cannot read %1: %2").arg(path, file.errorString()));
    QByteArray line = file.readLine(longestLine);
    // The line feed goes first, then a carriage return before it, so a line ended either way gives
    // the same password. Blanks are kept as part of it.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    QString password = QString::fromUtf8(line);
    // The decoded password is a separate copy, so the raw bytes can be overwritten here, before
    // the check below may throw.
    line.fill('\0');
    if (password.isEmpty())
        throw util::Refusal(
            QStringLiteral("BRENVIK_PASSWORD_FILE: %1 holds no password on its first line").arg(path));
    return password;
}

} // namespace brenvik::session
