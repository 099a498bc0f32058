#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <string>

namespace brenvik::util {

// What every failure the tool tells the person has: its own text, and what was being done, gathered on
// its way up ("while flagging client X, scrip Y"; see db::withContext). Three kinds: db::DbError (the
// database failed, with its codes), Refusal (input that cannot be used, or no connection: exit 2) and
// IoError (a file that could not be made or written while working). Never a password or other secret.
class Failure : public std::exception {
public:
    // The failure's own text: the database's (or driver's) message, or what was wrong.
    const QString& text() const { return text_; }
    const QStringList& context() const { return context_; }
    // Adds what was being done, outermost last.
    Failure& addContext(const QString& what);

    // For the person: what was being done, then the text and what the kind adds to it, every control
    // character but the line breaks shown as an escape.
    QString message() const;
    const char* what() const noexcept override { return what_.c_str(); }

    // The whole failure, its kind kept, for an outcome that outlives the catch.
    virtual std::shared_ptr<const Failure> copy() const = 0;

protected:
    explicit Failure(QString text);
    Failure(const Failure&) = default;
    Failure& operator=(const Failure&) = default;
    // What follows the text in the message (a database failure's codes and statement).
    virtual QString details() const { return {}; }
    // Every change to what the message shows calls it, and so does the constructor of each kind.
    void refresh();

private:
    QString text_;
    QStringList context_;
    std::string what_;
};

// Input the person gave that cannot be used (a bad name, a missing data source, no password), or work
// asked for without a connection: refused before anything is done.
class Refusal : public Failure {
public:
    explicit Refusal(QString text);
    std::shared_ptr<const Failure> copy() const override;
};

// A file that could not be made or written while working; the text names it.
class IoError : public Failure {
public:
    IoError(QString path, QString text);
    const QString& path() const { return path_; }
    std::shared_ptr<const Failure> copy() const override;

private:
    QString path_;
};

// True for a Refusal: what the command line answers with exit status 2.
bool isRefusal(const Failure& failure);

} // namespace brenvik::util
