#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <string>

namespace brenvik::db {

// The one error type of database work. It keeps the database's own text and gathers context on its way
// up ("while flagging client X, scrip Y"). It never holds a password or other connection secret.
class DbError : public std::exception {
public:
    explicit DbError(QString databaseText, QString statement = {});

    // The database's (or driver's) own message.
    const QString& databaseText() const { return databaseText_; }
    // The statement that failed, as the caller built it; empty where none was sent.
    const QString& statement() const { return statement_; }
    const QStringList& context() const { return context_; }

    // Adds what was being done, outermost last.
    DbError& addContext(const QString& what);

    // For the person: what was being done, then the database's text.
    QString message() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    void refresh();
    QString databaseText_;
    QString statement_;
    QStringList context_;
    std::string what_;
};

} // namespace brenvik::db
