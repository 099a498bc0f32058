#pragma once

#include "db/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace brenvik::db {

// A private database a run works in as it would in the books, for a dry run: the run's own statements,
// as they are, create, change and drop tables there, and nothing of the books changes. It is an embedded
// file in a folder of its own, removed with it.
//
// Over an embedded database the books' file is read in place, attached read only (sqlite::openPreview):
// the run finds the books' tables wherever the preview has none of its own, and a table it changes is
// first taken into the preview (takeTable). From a server, what the run reads is copied in first
// (copyRows), by reads alone.
class Preview {
public:
    // The books are the connection a real run would change (opened to read: db::openConnectionToRead).
    // Stops asked of the books reach the preview. Throws DbError.
    explicit Preview(Connection& books);
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    Connection& connection() { return *work_; }
    Connection& books() { return books_; }
    // Whether the books' file is read in place; false for a server's books, copied in.
    bool readsInPlace() const { return !books_.databaseFile().isEmpty(); }

    // A table of the books, plain name without its schema, taken into the preview to be changed there:
    // from an embedded file, its rows with their row identifiers and its indexes; from a server, the rows
    // 'select' reads there, in the order read. The preview's counts of statements and rows changed
    // start after it. Throws DbError.
    void takeTable(const QString& table, const QString& select);

private:
    void copyRows(const QString& table, const QString& select);
    Connection& books_;
    QTemporaryDir folder_;
    std::unique_ptr<Connection> work_;
};

} // namespace brenvik::db
