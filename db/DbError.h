#pragma once

#include "util/Failure.h"

#include <QString>
#include <optional>

namespace brenvik::db {

// A failure of the database itself. It keeps the database's own text and codes, and the statement it
// was given, and gathers context on its way up as every util::Failure does.
class DbError : public util::Failure {
public:
    explicit DbError(QString databaseText, QString statement = {});

    // The database's (or driver's) own message.
    const QString& databaseText() const { return text(); }
    // The statement that failed, as the caller built it; empty where none was sent.
    const QString& statement() const { return statement_; }

    // The database's own codes, where it gave them: SQLite's extended result code; ODBC's SQLSTATE and
    // the driver's native error code.
    std::optional<int> sqliteCode() const { return sqliteCode_; }
    const QString& sqlState() const { return sqlState_; }
    std::optional<int> nativeCode() const { return nativeCode_; }
    DbError& setSqliteCode(int code);
    // The statement was ended by a stop (Connection::interrupt), not by a failure of the database.
    bool interrupted() const;
    DbError& setOdbcCodes(QString sqlState, std::optional<int> nativeCode);

    DbError& addContext(const QString& what) {
        util::Failure::addContext(what);
        return *this;
    }
    std::shared_ptr<const util::Failure> copy() const override;

private:
    // The codes, then the statement.
    QString details() const override;
    QString codesText() const;

    QString statement_;
    std::optional<int> sqliteCode_;
    QString sqlState_;
    std::optional<int> nativeCode_;
};

} // namespace brenvik::db
