/*
 * Builds a scratch database for a dry run and copies tables of the books into it on demand. The
 * constructor makes the temporary folder, opens the database inside it and routes interrupts
 * there. takeTable then either clones a table from the attached books file or hands over to
 * copyRows, which streams a select in batches.
 */
#include "db/Preview.h"

#include "db/AtomicGroup.h"
#include "db/DbError.h"
#include "db/ErrorContext.h"
#include "db/Quoting.h"
#include "db/sqlite/BooksAttach.h"
#include "db/sqlite/SqliteBackend.h"

#include <QDir>

namespace brenvik::db {

namespace {

QString identifier(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString folderTemplate() {
    return QDir::tempPath() + QStringLiteral("/brenvik-preview-XXXXXX");
}

} // namespace

Preview::Preview(Connection& books)
    : books_(books)
    , folder_(folderTemplate()) {
    if (!folder_.isValid())
        throw DbError(QStringLiteral("Cannot make a folder for the dry run in %1: %2")
                          .arg(QDir::tempPath(), folder_.errorString()));
    work_ = std::make_unique<Connection>(
        sqlite::openPreview(folder_.filePath(QStringLiteral("preview.db")), books_.databaseFile()));
    books_.passInterruptsTo(work_.get());
}

// work_ is destroyed after this body, so books_ has to drop its pointer to it first; books_ must
// therefore outlive the preview. Members go in reverse order, so the database is closed before its
// folder is removed.
Preview::~Preview() {
    books_.passInterruptsTo(nullptr);
}

void Preview::takeTable(const QString& table, const QString& select) {
    requireTableName(table);
    withContext(QStringLiteral("taking SYSADM.%1 into the dry run").arg(table), [&] {
        // 'select' matters only on this path; from an embedded file the table is copied whole.
        if (!readsInPlace())
            return copyRows(table, select);
        const QString books = QLatin1String(sqlite::booksSchema);
        const QString name = quoted(table);
        const ResultSet definition = work_->query(
            QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = '%2' COLLATE "
                           "NOCASE")
                .arg(books, name));
        if (definition.isEmpty())
            throw DbError(QStringLiteral("no such table: SYSADM.%1").arg(table));
        ResultSet columns =
            work_->query(QStringLiteral("SELECT name FROM pragma_table_info('%1', '%2')").arg(name, books));
        QStringList names;
        for (; !columns.isEOF(); columns.MoveNext())
            names << identifier(columns.field(0).toText());
        const QString list = names.join(QLatin1Char(','));
        AtomicGroup whole(*work_);
        // SQLite keeps the CREATE text without a schema name, so running it here makes the table
        // in main, with its original column types and constraints.
        work_->execute(definition.field(0).toText());
        // For a table T with columns A and B: INSERT INTO main."T"(rowid,"A","B") SELECT
        // rowid,"A","B" from T in the attached books.
        work_->execute(QStringLiteral("INSERT INTO main.%1(rowid,%2) SELECT rowid,%2 FROM %3.%1")
                           .arg(identifier(table), list, books));
        // Indexes that come from UNIQUE or PRIMARY KEY have NULL sql and were already made with
        // the table; the others are built once the rows are in.
        ResultSet indexes = work_->query(
            QStringLiteral(
                "SELECT sql FROM %1.sqlite_master WHERE type = 'index' AND tbl_name = '%2' COLLATE "
                "NOCASE AND sql IS NOT NULL")
                .arg(books, name));
        for (; !indexes.isEOF(); indexes.MoveNext())
            work_->execute(indexes.field(0).toText());
        whole.commit();
    });
    work_->restartCounts();
}

// The columns as the server names them, untyped: each value is kept as read (text, or a number), as the
// embedded database keeps a run's values. Dates come as text in the embedded form (OdbcFields).
void Preview::copyRows(const QString& table, const QString& select) {
    // The false condition returns no rows but still gives the column names for CREATE TABLE, so an
    // empty select also yields a table.
    const ResultSet shape = books_.query(QStringLiteral("select * from (%1) q where 1=0").arg(select));
    QStringList names;
    for (const QString& column : shape.columns())
        names << identifier(column);
    const QString target = QStringLiteral("main.") + identifier(table);
    AtomicGroup whole(*work_);
    work_->execute(QStringLiteral("CREATE TABLE %1(%2)").arg(target, names.join(QLatin1Char(','))));
    const QString insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)")
            .arg(target, QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    constexpr std::size_t rowsPerBatch = 5000;
    BoundRows rows(static_cast<std::size_t>(names.size()));
    std::vector<Value> row(static_cast<std::size_t>(names.size()));
    // 12,000 rows go out as 5000, 5000 and, after the loop, 2000; exactly 10,000 leave nothing for
    // the last batch.
    for (StreamedResult read = books_.stream(select); !read.isEOF(); read.MoveNext()) {
        for (std::size_t c = 0; c < row.size(); ++c)
            row[c] = read.field(static_cast<int>(c));
        rows.add(row);
        if (rows.size() == rowsPerBatch) {
            work_->executeBatch(insert, rows);
            rows.clear();
        }
    }
    if (!rows.empty())
        work_->executeBatch(insert, rows);
    whole.commit();
}

} // namespace brenvik::db
