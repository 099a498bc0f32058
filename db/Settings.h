#pragma once

#include <QString>

namespace brenvik::db {

// The operator's settings, kept in the standard per-user configuration file. The password is never
// among them: it comes from the environment (BRENVIK_PASSWORD) or a prompt, and is never written down.
struct Settings {
    QString userId = QStringLiteral("SYSADM");
    QString dataDirectory; // empty: the working directory; "~" at its start is the home folder

    static Settings load();
    QString dataDirectoryOrCurrent() const;
};

QString passwordFromEnvironment();

// A path with "~" or "~/" at its start read as the home folder, as a shell reads it.
QString withHome(const QString& path); // empty when BRENVIK_PASSWORD is not set

} // namespace brenvik::db
