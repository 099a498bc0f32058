#pragma once

#include "db/Connection.h"
#include "db/DataSource.h"
#include "session/Settings.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brenvik::session {

// Asks the person for the password of a user ID on a data source (both as given); nullopt when they
// decline. May throw util::Refusal where no one can be asked.
using PasswordSource =
    std::function<std::optional<QString>(const QString& userId, const QString& dataSource)>;

// Opens a connection string on its data source, already resolved (db::openConnection unless replaced).
using ConnectionOpener = std::function<std::unique_ptr<db::Connection>(const QString& connectionString,
                                                                       const db::ResolvedDataSource&)>;

// Where a Connect goes, worked out before anything is asked or opened: the settings, the user ID and the
// data source as typed, resolved once.
struct ConnectTarget {
    Settings settings;
    QString userId;
    QString dataSource; // as typed: untrimmed, so it goes into the connection string
    db::ResolvedDataSource source;
};

// The user ID is the given one, else the setting's. The name is resolved as the opener will read it back
// from the connection string. Throws util::Refusal for a name no connection string can hold.
ConnectTarget connectTarget(const QString& dataSource, const std::optional<QString>& userId = std::nullopt);

// Connects as the window's Connect does. For an ODBC data source the password is the environment's
// (passwordFromEnvironment) where it gives one, else what the password source gives; the embedded
// database takes none, and none is read for it. The connection
// string is "Provider=MSDAORA.1;User ID=...;password =...;Data Source= ...;Persist Security Info=False ".
// Returns nullptr when the person declines to give a password. Throws DbError.
std::unique_ptr<db::Connection> connect(const ConnectTarget& target, const PasswordSource& askPassword,
                                        const ConnectionOpener& open = {});

} // namespace brenvik::session
