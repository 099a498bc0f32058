#pragma once

#include <QString>
#include <optional>

namespace brenvik::session {

// How the per-group flagging reaches the database: the described statements, group by group, or the bulk
// engine (one ordered read, the same rules in memory, prepared writes in batches). Same flags either way.
enum class Engine { Described, Bulk };

// "described" or "bulk", in any letter case; nothing for any other text.
std::optional<Engine> engineNamed(const QString& name);

// The operator's settings, kept in the standard per-user configuration file. The password is never
// among them: it comes from the environment (passwordFromEnvironment) or a prompt, and is never written down.
struct Settings {
    QString userId = QStringLiteral("SYSADM");
    QString dataDirectory;                        // empty: the working directory; "~" at its start: home
    QString engine = QStringLiteral("described"); // process/engine, as written; see engineNamed

    static Settings load();
    QString dataDirectoryOrCurrent() const;
    // The engine the setting names; throws util::Refusal (bad input) naming the setting when it names none.
    Engine processEngine() const;
};

// The password the environment gives: BRENVIK_PASSWORD where set, else the first line of the file that
// BRENVIK_PASSWORD_FILE names (a systemd credential, or a file only its owner may read), so that a
// scheduled run never has it on its command line. Empty when neither is set. Throws util::Refusal
// naming the file, never its content, when it cannot be read or its first line is empty.
QString passwordFromEnvironment();

// A path with "~" or "~/" at its start read as the home folder, as a shell reads it.
QString withHome(const QString& path);

} // namespace brenvik::session
