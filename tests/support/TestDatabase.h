#pragma once

#include "db/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace brenvik::test {

// A fresh embedded database file for one test: the sequence in place, nothing else. The file lives in a
// temporary folder that is removed with the object.
class TestDatabase {
public:
    TestDatabase();
    db::Connection& connection() { return *connection_; }
    const QString& path() const { return path_; }
    const QString& folder() const { return dirPath_; }

    // Runs each statement as given (through the connection, so the Oracle dialect applies).
    void run(const QStringList& statements);
    // The first column of the first row of a query, as text.
    QString scalar(const QString& sql);

private:
    QTemporaryDir dir_;
    QString dirPath_;
    QString path_;
    std::unique_ptr<db::Connection> connection_;
};

} // namespace brenvik::test
