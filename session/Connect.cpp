#include "session/Connect.h"

#include "db/ConnectionString.h"

namespace brenvik::session {

namespace {

// The secret leaves memory however the open ends.
struct WipedOnExit {
    QString& text;
    ~WipedOnExit() { text.fill(QLatin1Char('\0')); }
};

} // namespace

ConnectTarget connectTarget(const QString& dataSource, const std::optional<QString>& userId) {
    ConnectTarget target{Settings::load(), {}, dataSource, {}};
    target.userId = userId.value_or(target.settings.userId);
    // Read back from a string without the password, the name is exactly the one the opener will see.
    const QString name =
        db::parseConnectionString(db::buildConnectionString(target.userId, QString(), dataSource)).dataSource;
    target.source = db::resolveDataSource(name, target.settings.dataDirectoryOrCurrent());
    return target;
}

std::unique_ptr<db::Connection> connect(const ConnectTarget& target, const PasswordSource& askPassword,
                                        const ConnectionOpener& open) {
    // The embedded database takes no password: none is read for it, from the environment or a file.
    const bool odbc = target.source.kind == db::ResolvedDataSource::Kind::Odbc;
    QString password = odbc ? passwordFromEnvironment() : QString();
    if (password.isEmpty() && odbc) {
        std::optional<QString> given = askPassword(target.userId, target.dataSource);
        if (!given)
            return nullptr;
        password = std::move(*given);
    }
    const WipedOnExit wipePassword{password};
    QString connectionString = db::buildConnectionString(target.userId, password, target.dataSource);
    const WipedOnExit wipeString{connectionString};
    return open ? open(connectionString, target.source) : db::openConnection(connectionString, target.source);
}

} // namespace brenvik::session
