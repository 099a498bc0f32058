#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <string>

namespace brenvik::db {

// The one error type of database work. It keeps the database's own text and codes and gathers context
// on its way up ("while flagging client X, scrip Y"). It never holds a password or other connection secret.
// Its kind tells the window and the command line how to answer: a database failure, input the person
// gave that cannot be used (a bad name, a missing data source, a trace file that cannot be made), or a
// file that could not be written while working.
class DbError : public std::exception {
public:
    enum class Kind { Database, BadInput, Io };

    // A failure of the database itself, with the statement it was given where there was one.
    explicit DbError(QString databaseText, QString statement = {});
    static DbError badInput(QString text);
    static DbError io(QString text);

    Kind kind() const { return kind_; }
    // The database's (or driver's) own message, or for the other kinds what was wrong.
    const QString& databaseText() const { return databaseText_; }
    // The statement that failed, as the caller built it; empty where none was sent.
    const QString& statement() const { return statement_; }
    const QStringList& context() const { return context_; }

    // The database's own codes, where it gave them: SQLite's extended result code; ODBC's SQLSTATE and
    // the driver's native error code.
    std::optional<int> sqliteCode() const { return sqliteCode_; }
    const QString& sqlState() const { return sqlState_; }
    std::optional<int> nativeCode() const { return nativeCode_; }
    DbError& setSqliteCode(int code);
    // The statement was ended by a stop (Connection::interrupt), not by a failure of the database.
    bool interrupted() const;
    DbError& setOdbcCodes(QString sqlState, std::optional<int> nativeCode);

    // Adds what was being done, outermost last.
    DbError& addContext(const QString& what);

    // For the person: what was being done, then the database's text, its codes and the statement, every
    // control character but the line breaks shown as an escape.
    QString message() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    DbError(Kind kind, QString text);
    QString codesText() const;
    void refresh();

    Kind kind_ = Kind::Database;
    QString databaseText_;
    QString statement_;
    QStringList context_;
    std::optional<int> sqliteCode_;
    QString sqlState_;
    std::optional<int> nativeCode_;
    std::string what_;
};

} // namespace brenvik::db
